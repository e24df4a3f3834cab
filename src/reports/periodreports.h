#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace wb {

struct AppSession;
class Clock;
class Database;
class Prompter;

namespace reports {
class ReportRequest;
}

// The nine period reports.
enum class PeriodKind { Car, CarCount, Clint, ClintS, Cargo, CargoS, InOut, DelWeight, WeightCount };

// What distinguishes one period dialog from another.
struct PeriodReportSpec {
    PeriodKind kind;
    const char* form;        // objectName of the dialog
    const char* caption;
    const char* titleWords;  // TITLE's words before the from-date; empty: no TITLE
    const char* aboutWords;  // ABOUTTITLE's words before the chosen value; empty: no ABOUTTITLE
    const char* reportFile;
    const char* listColumn;  // the column of the one choice list (none for the cargo report's two lists)
    const char* listLabel;
    bool comName = true;     // formula 50
};

// The operator's choices in a period dialog.
struct PeriodChoice {
    QDateTime from;
    QDateTime to;
    QString car;
    QString customer;
    QString cargo;
    int direction = 1;  // 1 outgoing, 2 incoming, 3 external, 0 all
};

// Builds the saved query and the report request of each period report.
class PeriodReports {
public:
    PeriodReports(Database& db, AppSession& session, Prompter& prompter, Clock& clock);

    static const PeriodReportSpec& spec(PeriodKind kind);
    static const PeriodReportSpec* specByForm(const QString& form);
    static QList<PeriodKind> allKinds();

    // First entry of the cargo report's customer list.
    static QString allCustomers() { return QStringLiteral("كل العملاء"); }
    static inline const char* const kCargoListColumn = "Cargo";
    static inline const char* const kCustomerListColumn = "Cust_Name";
    // Direction codes with their title words; 0 is all three.
    static QString directionWord(int direction);

    // Distinct values of active tickets, in the order the database returns them.
    QStringList choices(const char* column);

    // The pickers' opening values: today 00:00:00 and today 23:59:00.
    QDateTime openingFrom() const;
    QDateTime openingTo() const;
    // The pickers' display format in Qt's notation (the legacy "t" is the AM/PM designator).
    static QString pickerDisplayFormat(const QString& legacy);

    // Opening a dialog: a fresh request with the data file and password.
    void prepareRequest(reports::ReportRequest& crpt) const;

    // The statements the print issues.
    static QString dropStatement(PeriodKind kind);
    QString viewDefinition(PeriodKind kind, const PeriodChoice& c) const;
    // Formulas by slot, and the report file.
    QMap<int, QString> formulas(PeriodKind kind, const PeriodChoice& c) const;

    // The slots of the identity's lines, formulas Identity1, Identity2, ...
    static constexpr int kIdentitySlot = 60;

    // Re-creates the saved query, fills the request (the formulas above and
    // the program's identity), closes the dialog, then starts the report. Throws DbError (Arabic lead) when the query cannot be made.
    void print(PeriodKind kind, const PeriodChoice& c, reports::ReportRequest& crpt,
               const std::function<void()>& closeDialog);

private:
    Database& db_;
    AppSession& session_;
    Prompter& prompter_;
    Clock& clock_;
};

}  // namespace wb
