// Strength levels: the Elo table of the skill levels, the profile of a level, the choice.
#include "search/strength.h"
#include <cmath>
#include "platform/platform.h"

namespace {

// clang-format off
// Skill level -> Elo. Level 20 is full strength; the others spread the calibrated scale.
constexpr i32 SkillElo[MAX_SKILL_LEVEL] = {
     700,  800,  900, 1000, 1100, 1200, 1300, 1400, 1500, 1600,
    1700, 1800, 1900, 2000, 2100, 2250, 2400, 2550, 2700, 2800,
};
// clang-format on

// The profile between the weakest and the strongest limited level, by x = the level's place on
// the scale (0 weakest, 1 strongest): nodes grow geometrically, the tolerance shrinks.
constexpr double MIN_NODES = 40;
constexpr double MAX_NODES = 2000000;
constexpr double MAX_TOLERANCE = 300;  // engine units: about 2.3 pawns at the weakest level
constexpr u32 CHOICE_LINES = 4;

u64 Random = 0;  // xorshift state, seeded at the first choice

u64 next_random() {
    if (!Random) Random = 0x9E3779B97F4A7C15ull ^ (u64(clock_ms()) << 17) ^ u64(reinterpret_cast<uintptr_t>(&Random));
    Random ^= Random << 13;
    Random ^= Random >> 7;
    Random ^= Random << 17;
    return Random;
}

}  // namespace

i32 skill_level_elo(i32 level) {
    if (level >= MAX_SKILL_LEVEL) return ELO_FULL;
    return SkillElo[level < 0 ? 0 : level];
}

i32 chosen_elo(bool limit_strength, i32 uci_elo, i32 skill_level) {
    if (limit_strength) return uci_elo < MIN_ELO ? MIN_ELO : uci_elo >= MAX_ELO ? ELO_FULL : uci_elo;
    return skill_level_elo(skill_level);
}

StrengthProfile strength_profile(i32 elo) {
    if (elo == ELO_FULL || elo >= MAX_ELO) return {0, 1, 0};
    const double x = double((elo < MIN_ELO ? MIN_ELO : elo) - MIN_ELO) / double(MAX_ELO - MIN_ELO);
    const double nodes = MIN_NODES * std::pow(MAX_NODES / MIN_NODES, x);
    const double tolerance = MAX_TOLERANCE * (1 - x) * (1 - x);
    return {u64(nodes), CHOICE_LINES, i32(tolerance)};
}

u32 strength_choose(const i32* scores, u32 count, i32 tolerance) {
    u32 best = 0;
    i64 best_value = 0;
    for (u32 i = 0; i < count; ++i) {
        const i64 push = tolerance > 0 ? i64(next_random() % u64(tolerance + 1)) : 0;
        const i64 value = i64(scores[i]) + push;
        if (i == 0 || value > best_value) best = i, best_value = value;
    }
    return best;
}
