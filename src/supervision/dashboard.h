#pragma once
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVector>

namespace wb {
class Clock;
class Database;
class Prompter;
struct AppSession;
}  // namespace wb

namespace wb::supervision {

// Tonnes and vehicles under one name (a cargo or a customer).
struct Tonnage {
    QString name;
    double tonnes = 0;
    int vehicles = 0;
};

struct PendingVehicle {
    qint64 ticket = 0;
    QString carNo;
    QDateTime since;   // its first weighing
    qint64 waitSecs = 0;
};

struct OperatorCount {
    qint64 userId = 0;
    QString name;
    int firsts = 0;    // today's completed tickets it weighed first
    int seconds = 0;   // and those it completed
};

// What the dashboard shows at one moment.
struct DashboardData {
    QDateTime at;
    QDate weekStart;
    int weekDays = 1;              // days of the week so far, today included
    QVector<int> todayPerHour;     // 24 hours, completed tickets by completion time
    QVector<int> weekPerHour;      // the week's, by hour of the day
    int todayVehicles = 0;
    int weekVehicles = 0;
    double todayTonnes = 0;
    double weekTonnes = 0;
    // Most tonnes first.
    QList<Tonnage> cargoToday, cargoWeek, customerToday, customerWeek;
    // Longest wait first.
    QList<PendingVehicle> pending;
    // Today's completed tickets, first weighing to second (those whose times
    // can be read and whose first weight was not a stored fixed weight).
    int onSiteVehicles = 0;
    qint64 averageOnSiteSecs = 0;
    // Most tickets first.
    QList<OperatorCount> operators;
    qint64 openFlags = 0;
};

// The figures of the dashboard: completed tickets of today and of the week
// (a range on the completion time's index, voided ones left out), the
// pending vehicles, the operators' counts and the open flags. Reads only.
class DashboardFigures {
public:
    DashboardFigures(Database& db, AppSession& session, Prompter& prompter, Clock& clock);

    // The day the week begins on (the locale's by default).
    void setFirstDayOfWeek(Qt::DayOfWeek d) { firstDay_ = d; }
    Qt::DayOfWeek firstDayOfWeek() const { return firstDay_; }
    QDate weekStart(const QDate& day) const;

    DashboardData read();

    // The statements read() runs on the tickets and the audit trail, each
    // with two range parameters (for checking their plans).
    static QStringList statements();

private:
    Database& db_;
    AppSession& session_;
    Prompter& prompter_;
    Clock& clock_;
    Qt::DayOfWeek firstDay_;
};

// A duration as the dashboard says it ("2 ساعة 15 دقيقة").
QString durationText(qint64 secs);

}  // namespace wb::supervision
