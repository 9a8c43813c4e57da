// Evaluation parameters: every tunable cell, the built-in coefficient deltas and their
// application at start-up. Pairs are {middlegame, endgame} unless noted.
#pragma once
#include <cstddef>
#include <cstdio>
#include "board/types.h"

constexpr u32 COEFFICIENT_COUNT = 1047;
// The vector the engine is built with.
extern const i16 BuiltInCoefficientDelta[COEFFICIENT_COUNT];
// The vector in use: the built-in one, or one loaded from a coefficient file.
extern i16 CoefficientDelta[COEFFICIENT_COUNT];
// Effective value of every coefficient after apply_coefficients (for the coefficient dump).
extern i16 RecordedCoefficient[COEFFICIENT_COUNT];

// Pawn structure.
extern i32 DoubledPawn[2], IsolatedPawn[2], BackwardPawn[2], ProtectedPassed[2];
extern i32 PassedPawn[2][8];     // [phase][relative rank]
extern i32 CandidatePawn[2][8];  // [phase][relative rank]
extern i32 PawnShape[2][36];     // [phase][2 * (class + 6 * defenders) + safe-advance flag]
// Positional piece-square values of White pieces, by [type - 1][square].
extern i16 PositionMid[6][64], PositionEnd[6][64];
// Piece activity, by number of safe squares.
extern i32 KnightMobility[2][9], BishopMobility[2][14], RookMobility[2][15], QueenMobility[2][28];
// Outposts by square (White's view), middlegame only.
extern i32 KnightOutpost[64], KnightOutpostExtra[64], BishopOutpost[64], BishopOutpostExtra[64];
extern i32 RookXray[2];  // {queen, king}, middlegame only
extern i32 RookOpenFile[2], RookHalfOpenFile[2], ConnectedRooks[2];
extern i32 RookBehindPasser[8];  // endgame only, by 7 - relative rank of the passer
extern i32 BishopXray[4];        // queen mid, queen end, king mid, king end
// King safety.
extern i32 KingDanger[62];
extern i32 KingEscape[9];
// Passed-pawn races, by 4 * min(3, own king distance - 1) + min(3, enemy king distance - 1).
extern i32 PawnEndingPasser[16], PieceEndingPasser[16];
extern i32 RaceBonus;
// Material signature.
extern i32 NoPawns, NoMatingMaterial, BishopPair;

// Imbalance by 187 + difference vector (entries 853..1039) and the threat value (the last of
// the seven threat entries) are read straight from the deltas.
inline i32 imbalance(u32 i) { return CoefficientDelta[853 + i]; }
inline i32 threat_value() { return CoefficientDelta[1046]; }

// Adds the deltas to the base values once at start-up and records every effective value; in
// the diagnostic build with the log on, writes the coefficient file.
void apply_coefficients();
// Replaces the vector in use and sets every cell from it (no file is written). The tables
// derived from the cells (piece squares, material) are the caller's to rebuild.
void set_coefficient_deltas(const i16 deltas[COEFFICIENT_COUNT]);
// The base value of a coefficient: its effective value with a delta of 0.
i32 coefficient_base(u32 e);

// Reading a coefficient file: 1047 lines "base,effective" as dump_coefficients writes them.
enum CoefficientFileError : u8 {
    COEFF_FILE_OK,
    COEFF_FILE_MISSING,       // cannot be opened
    COEFF_FILE_SHORT,         // fewer lines than coefficients
    COEFF_FILE_LONG,          // more lines than coefficients
    COEFF_FILE_NOT_NUMBER,    // a line that is not two whole numbers separated by a comma
    COEFF_FILE_OUT_OF_RANGE,  // an effective value (or its delta) outside 16 bits
    COEFF_FILE_BASE_MISMATCH  // a base value other than this build's
};
struct CoefficientFileResult {
    CoefficientFileError error;
    u32 line;  // the line at fault (1-based), or the lines read for a short file
};
// Reads the file into deltas (the deltas that give its effective values) and checks all of it;
// deltas is complete only when the result is COEFF_FILE_OK.
CoefficientFileResult read_coefficient_file(const char* path, i16 deltas[COEFFICIENT_COUNT]);
// The result as a sentence for a person, without a line end.
void coefficient_file_message(const CoefficientFileResult& r, const char* path, char* out,
                              size_t size);
// Writes one line "base,effective" per coefficient into the file (replacing it); false when the
// file cannot be created.
bool dump_coefficients(const char* path);
// The same lines into an open file.
void write_coefficients(std::FILE* f);
