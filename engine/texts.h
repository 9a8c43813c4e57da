// Every exact text the engine writes: protocol lines, thinking-line formats, log lines and
// file paths. GUIs and log readers rely on these bytes, misspellings included.
#pragma once

// Protocol.
constexpr char TEXT_STARTED[] = "Quelt 1.4 started sucessfully\n";
constexpr char FEATURE_SETBOARD[] = "feature setboard=1\n";
constexpr char FEATURE_SMP[] = "feature smp=1\n";
constexpr char FEATURE_MEMORY[] = "feature memory=1\n";
// The quotes belong to the line: xboard writes string features in quotes and numbers bare.
constexpr char FEATURE_EGT[] = "feature egt=\"syzygy\"\n";
// In the xboard protocol done=1 ends the feature list, so it has to follow the other feature
// lines.
constexpr char FEATURE_DONE[] = "feature done=1\n";
constexpr char TEXT_ILLEGAL_MOVE[] = "Illegal move: %s\n";
// play_engine_move fills this with the coordinate text from move_to_text.
constexpr char TEXT_MOVE[] = "move %s\n";

// Diagnostic log: files.
constexpr char LOG_PATH[] = "c://logs//quelt14.csv";
// The doubled forward slashes reach the system as written, since only a backslash escapes in a C++
// string.
constexpr char COEFF_PATH[] = "c://prj//chess//out//new_coeffs.csv";

// Diagnostic log: command loop.
constexpr char LOG_IN[] = "[IN]%s\n";
// Unlike LOG_IN this adds no newline, because protocol texts such as TEXT_MOVE already end in one.
constexpr char LOG_OUT[] = "[OUT]%s";
// The unit is milliseconds, but standard_move_time counts hundredths of a second:
// engine/thinking.cpp multiplies it by 10 before logging it.
constexpr char LOG_INIT_TIME[] = "   Init standard time per move to %u msec.\n";
constexpr char LOG_NEW[] = "    [DO]new\n";
constexpr char LOG_QUIT[] = "    [DO]quit\n";
constexpr char LOG_XBOARD[] = "    [DO]xboard\n";
constexpr char LOG_PROTOVER[] = "    [DO]protover %u\n";
constexpr char LOG_CORES[] = "    [DO]use %u cores\n";
constexpr char LOG_MEMORY[] = "    [DO]use %u Mb of memory\n";
constexpr char LOG_SETBOARD[] = "    [DO]incoming FEN board:%s\n";
// The two counts are signed, like the int from tablebase_count(); the numbers in the other log
// lines here are unsigned.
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
// This has no newline, so it is only part of a line; LOG_MOVED ends with a %s and a newline that
// can complete it.
constexpr char LOG_MOVED_READY[] = "I am ready to move - start thinking momentarily.";
constexpr char LOG_PROMOTION[] = "    promotion to %c!\n";
constexpr char LOG_UPDATE_TIME[] = "   update standard time per move to %u msec.\n";
constexpr char LOG_UNRECOGNIZED[] = "unrecognized command - ignore. Command is:%s\n";
