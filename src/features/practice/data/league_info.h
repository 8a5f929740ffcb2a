// The six weekly leagues, lowest rank first, and the two ways a league is
// chosen: by the name the server reports, or by total XP for the stats
// sidebar (whose descriptions are its own).
#pragma once
#include <QColor>
#include <QString>
#include <array>

namespace md {

struct LeagueInfo {
    QString name;
    QRgb color = 0;
    QString description;
    bool operator==(const LeagueInfo&) const = default;
};

const std::array<LeagueInfo, 6>& leagues();

// Case-insensitive; every name that is not one of the five higher leagues
// gives Bronze.
LeagueInfo getLeagueByName(const QString& name);

// Bronze below 100, Silver from 100, Gold from 300, Sapphire from 600, Ruby
// from 1000, Diamond from 1500.
LeagueInfo sidebarLeagueForXp(int totalXp);

}  // namespace md
