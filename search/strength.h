// Strength a person can choose. A level stands for an Elo; below full strength the search gets a
// smaller budget of nodes and looks at several root lines, and the move is chosen among those
// lines with a tolerance for a worse score that grows as the level falls: a weak level misses
// tactics (the budget) and makes positional slips (the choice), as weaker players do.
#pragma once
#include "search/types.h"

// The scale (Elo as the calibration measured it, see the README). The strongest limited level
// is below full strength; ELO_FULL means no limit.
constexpr i32 MIN_ELO = 700;
constexpr i32 MAX_ELO = 2150;
constexpr i32 ELO_FULL = 0;
constexpr i32 DEFAULT_ELO = 1500;
// Skill levels 0..MAX_SKILL_LEVEL; the highest is full strength.
constexpr i32 MAX_SKILL_LEVEL = 20;

// The Elo a skill level stands for (ELO_FULL for the highest), from the published table.
i32 skill_level_elo(i32 level);
// The Elo of the settings: UCI_LimitStrength with UCI_Elo takes precedence over Skill Level.
i32 chosen_elo(bool limit_strength, i32 uci_elo, i32 skill_level);

// How a level limits the search: the nodes of one search, the root lines it looks at, and the
// score (engine units) a chosen line may fall short of the best by.
struct StrengthProfile {
    u64 nodes;      // 0: no limit
    u32 lines;      // 1: the best line only
    i32 tolerance;  // 0: always the best line
};
StrengthProfile strength_profile(i32 elo);

// The index of the line to play among lines scored best first: the best line's score against
// each other line's score plus a random share of the tolerance. Its own random numbers: a full
// strength search never draws one.
u32 strength_choose(const i32* scores, u32 count, i32 tolerance);
