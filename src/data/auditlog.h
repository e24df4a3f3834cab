#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace wb {

class Database;
struct AppSession;

// The actions the audit trail records, as stored in auditlog.Action and shown.
namespace audit {
inline const QString TicketVoided = QStringLiteral("إلغاء تذكرة");
inline const QString WeighingReused = QStringLiteral("إعادة استخدام وزنة");
inline const QString PendingDeleted = QStringLiteral("حذف وزنة أولى");
inline const QString FixedDeleted = QStringLiteral("حذف وزن ثابت");
inline const QString FixedReplaced = QStringLiteral("تعديل وزن ثابت");
// A fixed weight became a pending ticket; its tickets print the fixed weight's date.
inline const QString FixedUsed = QStringLiteral("استخدام وزن ثابت");
inline const QString TypedFirstWeight = QStringLiteral("وزن أول مكتوب يدويا");
inline const QString TypedSecondWeight = QStringLiteral("وزن ثان مكتوب يدويا");
inline const QString AccountCreated = QStringLiteral("إنشاء حساب");
inline const QString AccountDeleted = QStringLiteral("حذف حساب");
inline const QString AccountRenamed = QStringLiteral("تعديل اسم حساب");
inline const QString AccountLevel = QStringLiteral("تغيير صلاحية حساب");
inline const QString PasswordChanged = QStringLiteral("تغيير كلمة المرور");
inline const QString ScaleSettingsChanged = QStringLiteral("تعديل اعدادات الميزان");
inline const QString CompanyNamesChanged = QStringLiteral("تعديل اسم الشركة");
inline const QString DevicesChanged = QStringLiteral("تعديل الأجهزة");
// A light or barrier of the deck set by hand.
inline const QString DeckOverride = QStringLiteral("تشغيل يدوي للإشارات والحواجز");
inline const QString ReviewRulesChanged = QStringLiteral("تعديل قواعد المراجعة");
// A supervisor approved or rejected a flag of the review rules.
inline const QString FlagDecided = QStringLiteral("قرار المشرف");
// Every action, in the order the audit window lists them.
const QStringList& allActions();
}  // namespace audit

struct AuditEntry {
    QString action;
    QVariant ticketNo;  // null when the change has no ticket
    QString carNo;
    QString before;  // the values before and after the change, where something changed
    QString after;
};

// Writes one auditlog row for the operator of `session`. Must run inside the
// transaction of the change itself, so that a failed audit row undoes the
// change (throws DbError, also when called outside a transaction).
void writeAudit(Database& db, const AppSession& session, const AuditEntry& entry);

// The car's rows of Tempweight or Fixedweight as audit text (ticket number,
// weights, dates), read before they are deleted or replaced; id is the first row's ID.
struct StoredWeighing {
    QVariant id;
    QString text;
};
StoredWeighing describeStored(Database& db, const QString& table, const QString& carNo);

// Creates table auditlog and its indexes in a database made before it existed.
void ensureAuditLog(Database& db);

}  // namespace wb
