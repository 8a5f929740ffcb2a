/*
 * Keeps one fixed table of leagues and answers lookups by copying a row out of it. Both lookups
 * fall back to the first row, so a caller gets a usable league for any name or total. The XP
 * lookup takes name and colour from the table but replaces the description with a text of its own.
 */
#include "features/practice/data/league_info.h"

namespace md {

const std::array<LeagueInfo, 6>& leagues() {
    static const std::array<LeagueInfo, 6> all = {{
        {QStringLiteral("Bronze"), 0xFFC87D55,
         QStringLiteral("Welcome to the leagues! Top 5 players advance to Silver.")},
        {QStringLiteral("Silver"), 0xFF90A4AE,
         QStringLiteral("You are climbing fast! Top 5 players advance to Gold.")},
        {QStringLiteral("Gold"), 0xFFF3C969,
         QStringLiteral("Superb dedication. Top 5 players advance to Sapphire.")},
        {QStringLiteral("Sapphire"), 0xFF5EEAD4,
         QStringLiteral("You are among the elite. Top 5 players advance to Ruby.")},
        {QStringLiteral("Ruby"), 0xFFE11D48,
         QStringLiteral("Sensational play! Top 5 players advance to Diamond.")},
        {QStringLiteral("Diamond"), 0xFFB4A6FF,
         QStringLiteral("The peak of Melodrift. You are a legendary master.")},
    }};
    return all;
}

// Lower-cases both sides, so "GOLD" finds Gold; an empty name matches no row and ends at Bronze.
LeagueInfo getLeagueByName(const QString& name) {
    const QString lower = name.toLower();
    for (const LeagueInfo& league : leagues())
        if (league.name.toLower() == lower) return league;
    return leagues()[0];
}

LeagueInfo sidebarLeagueForXp(int totalXp) {
    // The sidebar's own encouragement texts; the Silver line names the old
    // promotion rule on purpose.
    struct Step {
        int from;
        const char* description;
    };
    // Ascending, and in the same order as leagues(): the index found here also picks the league
    // row.
    static const Step steps[] = {
        {0, "Welcome to the leagues! Keep practicing to advance."},
        {100, "You are climbing fast! Top 3 players advance to Gold."},
        {300, "Superb dedication. Reach 600 XP to enter Sapphire League."},
        {600, "You are among the elite. Ruby league is next."},
        {1000, "Sensational play! Push to 1500 XP for the ultimate Diamond League."},
        {1500, "The peak of Melodrift. You are a legendary master."},
    };
    // The last step reached wins: 450 passes 0, 100 and 300 but not 600, giving index 2, Gold. A
    // negative total passes none and stays at 0.
    int index = 0;
    for (int i = 0; i < 6; ++i)
        if (totalXp >= steps[i].from) index = i;
    LeagueInfo league = leagues()[index];
    league.description = QString::fromUtf8(steps[index].description);
    return league;
}

}  // namespace md
