// Every exact text the engine writes: protocol lines, thinking-line formats, log lines and
// file paths. GUIs and log readers rely on these bytes, misspellings included.
#pragma once

// The engine's name as the GUIs show it, and its authors.
constexpr char ENGINE_NAME[] = "Quelt 1.4";
constexpr char ENGINE_AUTHOR[] = "the Quelt developers";
// What --version prints after the name: the copyright and the licence, in the GNU programs' form.
constexpr char TEXT_VERSION[] =
    "%s\n"
    "Copyright (C) 2026-2027 The Quelt developers\n"
    "License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// Protocol.
constexpr char TEXT_STARTED[] = "Quelt 1.4 started sucessfully\n";
constexpr char FEATURE_SETBOARD[] = "feature setboard=1\n";
constexpr char FEATURE_SMP[] = "feature smp=1\n";
constexpr char FEATURE_MEMORY[] = "feature memory=1\n";
constexpr char FEATURE_EGT[] = "feature egt=\"syzygy\"\n";
constexpr char FEATURE_MYNAME[] = "feature myname=\"Quelt 1.4\"\n";
constexpr char FEATURE_PING[] = "feature ping=1\n";
constexpr char FEATURE_SIGNALS[] = "feature sigint=0 sigterm=0\n";
constexpr char FEATURE_ANALYZE[] = "feature analyze=1\n";
constexpr char FEATURE_VARIANTS[] = "feature variants=\"normal,fischerandom\"\n";
constexpr char VARIANT_NORMAL[] = "normal";
constexpr char VARIANT_FISCHERANDOM[] = "fischerandom";
constexpr char EGT_TYPE_SYZYGY[] = "syzygy";
// Settings a GUI shows in its engine dialog: UCI options, and xboard option features that come
// back as "option NAME=VALUE".
constexpr char OPTION_HASH[] = "Hash";
constexpr char OPTION_THREADS[] = "Threads";
constexpr char OPTION_PONDER[] = "Ponder";
constexpr char OPTION_MULTIPV[] = "MultiPV";
constexpr char OPTION_SYZYGY_PATH[] = "SyzygyPath";
constexpr char OPTION_MOVE_OVERHEAD[] = "Move Overhead";
constexpr char OPTION_CLEAR_HASH[] = "Clear Hash";
constexpr char OPTION_SKILL_LEVEL[] = "Skill Level";
constexpr char OPTION_LIMIT_STRENGTH[] = "UCI_LimitStrength";
constexpr char OPTION_ELO[] = "UCI_Elo";
constexpr char OPTION_CHESS960[] = "UCI_Chess960";
constexpr char OPTION_SHOW_WDL[] = "UCI_ShowWDL";
constexpr char OPTION_COEFFICIENT_FILE[] = "CoefficientFile";
constexpr char TEXT_BUILT_IN_COEFFICIENTS[] = "built-in coefficients in use";
constexpr char OPTION_EMPTY_PATH[] = "<empty>";  // UCI's way of showing an empty string
constexpr char FEATURE_OPTION_SPIN[] = "feature option=\"%s -spin %lld %lld %lld\"\n";
constexpr char FEATURE_OPTION_CHECK[] = "feature option=\"%s -check %lld\"\n";
constexpr char FEATURE_OPTION_PATH[] = "feature option=\"%s -path \"\n";
constexpr char FEATURE_OPTION_FILE[] = "feature option=\"%s -file \"\n";
constexpr char FEATURE_OPTION_BUTTON[] = "feature option=\"%s -button\"\n";
constexpr char FEATURE_DONE[] = "feature done=1\n";
constexpr char TEXT_ILLEGAL_MOVE[] = "Illegal move: %s\n";
constexpr char TEXT_MOVE[] = "move %s\n";
constexpr char TEXT_PONG[] = "pong %.*s\n";
// A refused position, named, so that a GUI can tell which one it sent (pychess, for one, parks
// an analysing engine with an empty board and recognises the answer by that board).
constexpr char TEXT_ILLEGAL_POSITION[] = "tellusererror Illegal position: %s\n";
constexpr char TEXT_NO_POSITION[] = "tellusererror Illegal position\n";
// An option command that changes nothing.
constexpr char TEXT_UNKNOWN_OPTION[] = "Error (unknown option): option %s\n";
constexpr char TEXT_UNKNOWN_COMMAND[] = "Error (unknown command): %s\n";
constexpr char TEXT_UNKNOWN_VARIANT[] = "Error (unsupported variant): variant %s\n";
constexpr char TEXT_BAD_ARGUMENT[] = "Error (bad argument): %s\n";
constexpr char TEXT_LINE_TOO_LONG[] = "Error (line too long): %s\n";
constexpr char TEXT_BAD_OPTION_VALUE[] = "Error (bad value): option %s=%s\n";
constexpr char TEXT_BAD_OPTION_FILE[] = "tellusererror %s: %s\n";
// The result of a game that is over when the engine is to move.
constexpr char TEXT_RESULT_WHITE_MATES[] = "1-0 {White mates}\n";
constexpr char TEXT_RESULT_BLACK_MATES[] = "0-1 {Black mates}\n";
constexpr char TEXT_RESULT_STALEMATE[] = "1/2-1/2 {Stalemate}\n";
// The reply the engine expects to its move ("hint").
constexpr char TEXT_HINT[] = "Hint: %s\n";

// UCI.
constexpr char UCI_ID[] = "id name %s\nid author %s\n";
constexpr char UCI_OK[] = "uciok\n";
constexpr char UCI_READY[] = "readyok\n";
constexpr char UCI_OPTION_SPIN[] = "option name %s type spin default %lld min %lld max %lld\n";
constexpr char UCI_OPTION_CHECK[] = "option name %s type check default %s\n";
constexpr char UCI_OPTION_STRING[] = "option name %s type string default %s\n";
constexpr char UCI_OPTION_BUTTON[] = "option name %s type button\n";
constexpr char UCI_BEST_MOVE[] = "bestmove %s\n";
constexpr char UCI_BEST_MOVE_PONDER[] = "bestmove %s ponder %s\n";
constexpr char UCI_NO_MOVE[] = "bestmove 0000\n";
constexpr char UCI_INFO_LINE[] =
    "info depth %d seldepth %d multipv %u %s nodes %llu nps %llu time %u hashfull %u tbhits %llu "
    "pv%s\n";
constexpr char UCI_INFO_NO_MOVE[] = "info depth 0 %s\n";
constexpr char UCI_WDL[] = " wdl %u %u %u";
constexpr char UCI_CURRENT_MOVE[] = "info depth %d currmove %s currmovenumber %u\n";
// Refused input, always named.
constexpr char UCI_UNKNOWN_COMMAND[] = "info string unknown command: %.80s\n";
// "d": the board, "Fen: " (its text ends in a line feed), the key and the checkers.
constexpr char UCI_BOARD[] = "\n%s\nFen: %sKey: %016llX\nCheckers:%s\n";
constexpr char UCI_LINE_TOO_LONG[] =
    "info string line too long (more than %u bytes), ignored: %s\n";
constexpr char UCI_UNKNOWN_OPTION[] = "info string unknown option: %s\n";
constexpr char UCI_OPTION_NO_NUMBER[] = "info string %s needs a number from %lld to %lld\n";
constexpr char UCI_OPTION_RANGE[] = "info string %s %s is out of range; %lld to %lld\n";
constexpr char UCI_OPTION_BOOLEAN[] = "info string %s needs true or false\n";
constexpr char UCI_OPTION_FILE[] = "info string %s: %s\n";
constexpr char UCI_HASH_IN_USE[] = "info string Hash: %u MB in use\n";
constexpr char UCI_BAD_FEN[] = "info string position refused: illegal FEN '%s'\n";
constexpr char UCI_NO_START[] = "info string position needs startpos or fen\n";
constexpr char UCI_NOT_MOVES[] = "info string position refused: '%s' where moves were expected\n";
constexpr char UCI_ILLEGAL_MOVE[] = "info string position refused: move %u '%s' is not legal\n";
constexpr char UCI_GO_SEARCHMOVE[] = "info string go: searchmoves %s is not legal here\n";
constexpr char UCI_GO_UNKNOWN[] = "info string go: unknown argument '%s'\n";
constexpr char UCI_GO_NO_POSITION[] =
    "info string go: no position to search (the last position command was refused)\n";
constexpr char UCI_EVAL_DURING_SEARCH[] = "info string eval: not while a search runs\n";
constexpr char UCI_GO_TAKEN_AS[] = "info string go: %s %lld taken as %s %d\n";
constexpr char UCI_GO_NUMBER[] = "info string go: %s needs a number\n";

// Tablebases.
constexpr char TEXT_EGT_FOUND[] = "Found %d syzygy tablebases.\n";
constexpr char TEXT_EGT_FILES[] = "Found %d tablebase files.\n";
constexpr char TEXT_EGT_FILES_UNUSED[] =
    "Found %d tablebase files; without KQPvKQ.rtbw the set is not complete and goes unused.\n";
// The line prefix (none, or UCI's "info string "), then the damaged file.
constexpr char TEXT_CORRUPTED_TABLE[] = "%sCorrupted table: %s\n";
constexpr char DEFAULT_EGT_DIR[] = "H:/SyzygyTablebases";
constexpr char ENV_RTBWDIR[] = "RTBWDIR";
constexpr char ENV_RTBZDIR[] = "RTBZDIR";
// A table file that cannot be used, and the fatal conditions of the registry (logged, and
// written to standard error).
constexpr char LOG_EGT_OPEN[] = "Could not open %s for reading.\n";
constexpr char LOG_EGT_MAPPING[] = "CreateFileMapping() failed for %s.\n";
constexpr char LOG_EGT_VIEW[] = "MapViewOfFile() failed for %s.\n";
constexpr char LOG_EGT_CHANGED[] =
    "Table file %s%s changed while in use (it is shorter now); that material is no longer "
    "probed.\n";
constexpr char LOG_EGT_HSHMAX[] = "HSHMAX too low!(%d)\n";
constexpr char LOG_EGT_TBMAX_PIECE[] = "TBMAX_PIECE limit too low!\n";
constexpr char LOG_EGT_TBMAX_PAWN[] = "TBMAX_PAWN limit too low!\n";

// Diagnostic log: files.
constexpr char LOG_PATH[] = "c://logs//quelt14.csv";
constexpr char COEFF_PATH[] = "c://prj//chess//out//new_coeffs.csv";

// Diagnostic log: command loop.
constexpr char LOG_IN[] = "[IN]%s\n";
// Has no line end, unlike LOG_IN, because the message that emit passes in already carries one.
// Passing it as an argument also keeps a % inside the message from being read as a conversion.
constexpr char LOG_OUT[] = "[OUT]%s";
constexpr char LOG_INIT_TIME[] = "   Init standard time per move to %u msec.\n";
constexpr char LOG_NEW[] = "    [DO]new\n";
constexpr char LOG_QUIT[] = "    [DO]quit\n";
constexpr char LOG_XBOARD[] = "    [DO]xboard\n";
constexpr char LOG_PROTOVER[] = "    [DO]protover %u\n";
constexpr char LOG_CORES[] = "    [DO]use %u cores\n";
constexpr char LOG_MEMORY[] = "    [DO]use %u Mb of memory\n";
constexpr char LOG_SETBOARD[] = "    [DO]incoming FEN board:%s\n";
constexpr char LOG_EGTPATH[] = "    [DO]incoming EGT path:%s Now have %d(%d) tables\n";
constexpr char LOG_WHITE[] = "    [DO]i play white\n";
constexpr char LOG_BLACK[] = "    [DO]i play black\n";
constexpr char LOG_NAME[] = "    [DO]name\n";
constexpr char LOG_TIME[] = "    [DO]my clock set to %u\n";
constexpr char LOG_OTIM[] = "    [DO]opp clock set to %u\n";
constexpr char LOG_HARD[] = "    [DO]pondering allowed\n";
constexpr char LOG_EASY[] = "    [DO]pondering not allowed\n";
constexpr char LOG_FORCE[] = "    [DO]enter force mode. Waiting for GO to start thinking.\n";
constexpr char LOG_LEVEL[] = "    [DO]set level to %u %u %u\n";
constexpr char LOG_GO[] = "    [DO]go: i am ready to move - start thinking momentarily.\n";
constexpr char LOG_GO_NOT_MY_TURN[] = "    [DO]go: not my turn? Do nothing.\n";
constexpr char LOG_ANALYZE[] = "    [DO]analyze: start thinking momentarily.\n";
constexpr char LOG_EXIT[] = "    [DO]exit analysis mode.\n";
constexpr char LOG_MOVED[] = "    [DO]%s moved to %c%c%c%c. %s\n";
// Has no line end of its own, so that it can fill the last %s of LOG_MOVED, which adds one.
constexpr char LOG_MOVED_READY[] = "I am ready to move - start thinking momentarily.";
constexpr char LOG_PROMOTION[] = "    promotion to %c!\n";
constexpr char LOG_UPDATE_TIME[] = "   update standard time per move to %u msec.\n";
constexpr char LOG_UNRECOGNIZED[] = "unrecognized command - ignore. Command is:%s\n";

// Diagnostic log: hash memory.
constexpr char LOG_LARGE_NOT_SUPPORTED[] = "Large Pages not supported\n";
// This and LOG_LARGE_MINIMUM are macros because allocate_blocks joins them into one format string;
// the language concatenates adjacent literals, not constexpr arrays.
#define LOG_LARGE_SUPPORTED "Large Pages supported\n"
// Takes an int, so allocate_blocks casts the page size: a 2 MiB page prints as 2097152.
#define LOG_LARGE_MINIMUM "Minimum Large Pages size = %i\n"
// The figure is the whole large-page block, fixed tables included and rounded up to full pages, so
// it exceeds the transposition table's own size.
constexpr char LOG_ALLOCATING[] = "Allocating %u Mb\n";
// Not the end of the attempt: after logging this, allocate_blocks goes on to ordinary blocks of
// the same table size.
constexpr char LOG_ALLOC_FAILED[] = "Memory alloc failed with error %d: %s\n";
constexpr char LOG_LARGE_OK[] = "Large pages were set successfully\n";

// Diagnostic log: search driver.
constexpr char LOG_TT_MISS[] = "TT miss. TT data is: depth=%d,alp=%d,be=%d,move:%s\n";
constexpr char LOG_MOVES_REMAINING[] =
    "moves remaining:%d. Min time: %d msec. Max time: %d msec. Standard move time: %d msec.\n";
constexpr char LOG_SEARCH_CALL[] =
    "%s main search finction. Time parameters are (all from start of search in milliseconds): "
    "remaining time=%d. Elapsed time=%d. Long timeout=%d. Short timeout=%d. t_min=%d. t_max=%d. "
    "timout status=%d\n";
constexpr char LOG_BAD_SCORE[] = " bad score - clear hash!\n";
constexpr char LOG_ASP_LOW[] = " asp fail low. depth=%d,alp=%d,be=%d,score=%d\n";
constexpr char LOG_ASP_HIGH_GOOD[] =
    " asp fail high and move is good. depth=%d,alp=%d,be=%d,score=%d\n";
constexpr char LOG_ASP_HIGH_BAD[] =
    " asp fail high and move is bad. depth=%d,alp=%d,be=%d,score=%d\n";
// Two lines in one text: written by a single log_write call, they stay together under the log
// mutex.
constexpr char LOG_MIN_SCORE[] = "score=MIN_SCORE!\n aspiration window:%d,%d\n";
// The node count prints as an unsigned 64-bit decimal.
constexpr char LOG_SUMMARY[] = "Score,%.2f,Time,%i,Depth,%i,Count,%llu, Move";
constexpr char LOG_TIMEOUT[] = "Timeout at time %u!\n";

// Diagnostic log: thinking and move output.
constexpr char LOG_CLOSING_BACKGROUND[] = "Closing background thread...\n";
constexpr char LOG_REPEATERS[] = "Found %d repeaters.\n";
constexpr char LOG_GAME_OVER[] = "i am in %s. Do not make any moves.\n";
constexpr char LOG_BLACK_MATES[] = "0-1 {Black mates}\n";
constexpr char LOG_STALEMATE[] = "1/2-1/2 {Stalemate}\n";
constexpr char LOG_FIRST_SOLVE[] = "   update standard time per move to %u msec - first solve.\n";
// Ends without a line end, so whatever is logged next continues on the same line.
constexpr char LOG_MOVES_MADE[] = "Moves made:%u. Time:%i ms. Count:%llu.";
constexpr char LOG_MOVE_SUMMARY[] = "Score:%.2f. Depth:%i. Move:%c%c/%c%c\n";
constexpr char LOG_SLAVE_STATUS[] = "  Slaves:%d/%d.Status of first 5 slaves is:%d/%d/%d/%d\n";

// Diagnostic log: parallel search.
constexpr char LOG_SLAVE_STARTED[] = "Slave %d started\n";
