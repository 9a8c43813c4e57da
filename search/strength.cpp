// Strength levels: the Elo table of the skill levels, the profile of a level, the choice.
#include "search/strength.h"
#include <cmath>
#include "platform/platform.h"

namespace {

// clang-format off
// Skill level -> Elo. Level 20 is full strength; the others spread the calibrated scale.
constexpr i32 SkillElo[MAX_SKILL_LEVEL] = {
     700,  775,  850,  925, 1000, 1075, 1150, 1225, 1300, 1375,
    1450, 1525, 1600, 1675, 1750, 1825, 1900, 1975, 2050, 2100,
};
// The profile at the calibration points; between them the node count is interpolated
// geometrically and the tolerance linearly, and the lines follow the tolerance. One node is
// one iteration: the first iteration always ends.
struct ProfilePoint {
    i32 elo;
    double nodes;
    i32 tolerance;  // engine units (a pawn is about 128)
};
constexpr ProfilePoint Profile[] = {
    { 700,       1, 600},
    {1000,     186, 293},
    {1350,     700, 170},
    {1500,    3240, 122},
    {1600,    5800, 100},
    {1700,    8000,  80},
    {1850,   47400,  52},
    {2000,  150000,  24},
    {MAX_ELO, 2000000,   0},
};
// clang-format on
constexpr u32 PROFILE_POINTS = sizeof Profile / sizeof Profile[0];

// Root lines to choose among: more while the tolerance is large (a weak level looks at more of
// what it might play), the best line alone at no tolerance.
u32 lines_for(i32 tolerance) {
    return tolerance >= 300 ? 8 : tolerance >= 100 ? 6 : tolerance > 30 ? 4 : tolerance > 0 ? 2 : 1;
}

u64 Random = 0;  // xorshift state, seeded at the first choice

u64 next_random() {
    if (!Random)
        Random = 0x9E3779B97F4A7C15ull ^ (u64(clock_ms()) << 17) ^
                 u64(reinterpret_cast<uintptr_t>(&Random));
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
    if (limit_strength)
        return uci_elo < MIN_ELO ? MIN_ELO : uci_elo >= MAX_ELO ? ELO_FULL : uci_elo;
    return skill_level_elo(skill_level);
}

StrengthProfile strength_profile(i32 elo) {
    if (elo == ELO_FULL || elo >= MAX_ELO) return {0, 1, 0};
    const i32 e = elo < MIN_ELO ? MIN_ELO : elo;
    u32 i = 1;
    while (i + 1 < PROFILE_POINTS && Profile[i].elo < e) ++i;
    const ProfilePoint& lo = Profile[i - 1];
    const ProfilePoint& hi = Profile[i];
    const double t = double(e - lo.elo) / double(hi.elo - lo.elo);
    const double nodes = lo.nodes * std::pow(hi.nodes / lo.nodes, t);
    const i32 tolerance = i32(lo.tolerance + t * (hi.tolerance - lo.tolerance) + 0.5);
    return {u64(nodes < 1 ? 1 : nodes), lines_for(tolerance), tolerance};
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
