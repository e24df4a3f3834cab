#include "weighing/second/pendingvehicles.h"

#include "common/appsession.h"
#include "common/failure.h"
#include "common/prompter.h"
#include "record/weighlog.h"
#include "data/auditlog.h"
#include "data/database.h"
#include "data/numbering.h"

#include <QSqlQuery>

namespace wb {

PendingVehicles::PendingVehicles(Database& db, AppSession& session, Prompter& prompter, const Clock* clock)
    : db_(db), session_(session), prompter_(prompter), clock_(clock ? *clock : ownClock_) {}

QStringList PendingVehicles::carNumbers() {
    QStringList cars;
    for (QSqlQuery q = db_.query(QStringLiteral("select distinct Car_no from vTempweight")); q.next();) {
        const QString car = q.value(0).isNull() ? QString() : q.value(0).toString();
        if (!car.isEmpty()) cars << car;
    }
    return cars;
}

bool PendingVehicles::canDelete() const { return session_.permLevel() > 1; }

int PendingVehicles::count(const char* table, const QString& carNo) {
    return db_.scalar(QStringLiteral("select count(*) from %1 where Car_No=?").arg(QLatin1String(table)), {carNo}).toInt();
}

// A fixed weight is a stored tare: a truck's weight drifts with fuel, repairs
// and load gear, so past the site's limit the operator decides, seeing its age.
bool PendingVehicles::fixedWeightAccepted(const QString& carNo) {
    const int maxDays = session_.FixedWeightMaxDays;
    if (maxDays <= 0) return true;
    const QDate date = Database::storedDate(
        db_.scalar(QStringLiteral("select Car_Date1 from Fixedweight where Car_No=? order by ID"), {carNo}));
    QString question;
    if (!date.isValid()) {
        // No date to judge by: the operator decides, as for an old one.
        question = QStringLiteral("الوزن الثابت للسيارة رقم \"%1\" ليس له تاريخ مسجل، ولا يمكن معرفة عمره. هل تريد استخدامه؟")
                       .arg(carNo);
    } else {
        const qint64 age = date.daysTo(clock_.now().date());
        if (age <= maxDays) return true;
        question = QStringLiteral("الوزن الثابت للسيارة رقم \"%1\" مسجل بتاريخ %2 منذ %3 يوما، وهو اقدم من %4 يوما. "
                                  "هل تريد استخدامه؟")
                       .arg(carNo, date.toString(QStringLiteral("yyyy/MM/dd")))
                       .arg(age)
                       .arg(maxDays);
    }
    return prompter_.ask(question, Prompter::Buttons::YesNo, Prompter::Icon::Question, QString::fromLatin1(kAppTitle)) ==
           Prompter::Answer::Yes;
}

bool PendingVehicles::pick(const QString& carNo) {
    if (carNo.isEmpty()) return false;
    try {
        if (count("Fixedweight", carNo) > 0) {
            if (!fixedWeightAccepted(carNo)) return false;
            // The car's pending ticket (if any) gives way to a fresh copy of
            // its fixed weight under the next number; all or nothing.
            db_.transaction([&] {
                // The fixed weight is read again under the lock: another
                // station may have removed or replaced it since.
                db_.lock(Database::Lock::Numbering);
                if (count("Fixedweight", carNo) != 1)
                    throw Failure(QStringLiteral("تغير الوزن الثابت للسيارة رقم \"%1\" من جهاز آخر الآن، اعد المحاولة").arg(carNo));
                const StoredWeighing old = describeStored(db_, QStringLiteral("Tempweight"), carNo);
                record::recordRemoval(db_, session_, QStringLiteral("Tempweight"), carNo);
                const bool replaced = db_.executeCount(QStringLiteral("delete from Tempweight where Car_No=?"), {carNo}) > 0;
                db_.execute(QStringLiteral("insert into Tempweight select * from Fixedweight where Car_No=?"), {carNo});
                const int ticket = GetId(db_);
                db_.execute(QStringLiteral("update tempweight set id=%1 where id=0").arg(ticket));
                record::recordRow(db_, session_, record::kind::FixedUsed, QStringLiteral("Tempweight"), ticket);
                if (replaced)
                    writeAudit(db_, session_,
                               {audit::PendingDeleted, old.id, carNo, old.text,
                                QStringLiteral("الوزن الثابت، تذكرة %1").arg(ticket)});
                // Also how the ticket's prints know it came from a fixed weight.
                writeAudit(db_, session_,
                           {audit::FixedUsed, ticket, carNo, describeStored(db_, QStringLiteral("Fixedweight"), carNo).text,
                            QStringLiteral("تذكرة %1").arg(ticket)});
            });
        }
        if (count("Tempweight", carNo) == 0) {
            prompter_.ask(QStringLiteral("لا توجد وزنة اولى ولا وزن ثابت للسيارة رقم \"%1\"").arg(carNo),
                          Prompter::Buttons::Ok, Prompter::Icon::None, QString::fromLatin1(kAppTitle));
            return false;
        }
        return true;
    } catch (const Failure& f) {
        prompter_.critical(QStringLiteral("تعذر تجهيز السيارة للوزنة الثانية:\n%1").arg(f.message()));
        return false;
    }
}

bool PendingVehicles::remove(const QString& carNo) {
    if (carNo.isEmpty()) return false;
    const bool fixed = count("Fixedweight", carNo) > 0;
    const QString question = fixed ? QStringLiteral("هل انت متأكد من انك تريد الغاء الوزنة الثابتة لهذه السيارة؟؟")
                                   : QStringLiteral("هل انت متأكد من انك تريد الغاء الوزنة الاولى لهذه السيارة؟؟");
    const QString title = QString::fromLatin1(kAppTitle);
    if (prompter_.ask(question, Prompter::Buttons::YesNo, Prompter::Icon::None, title) != Prompter::Answer::Yes)
        return false;
    // What the delete removed decides, not what was there before it: another
    // station may have completed or removed the weighing meanwhile.
    bool removed = false;
    db_.transaction([&] {
        // The row described is the row deleted: no other station's save of
        // the car's rows runs in between.
        db_.lock(Database::Lock::Numbering);
        const StoredWeighing old =
            describeStored(db_, fixed ? QStringLiteral("Fixedweight") : QStringLiteral("Tempweight"), carNo);
        record::recordRemoval(db_, session_, fixed ? QStringLiteral("Fixedweight") : QStringLiteral("Tempweight"), carNo);
        removed = db_.executeCount(fixed ? QStringLiteral("delete from Fixedweight where Car_No=?")
                                         : QStringLiteral("delete from Tempweight where Car_No=?"),
                                   {carNo}) > 0;
        if (removed)
            writeAudit(db_, session_,
                       {fixed ? audit::FixedDeleted : audit::PendingDeleted, fixed ? QVariant() : old.id, carNo,
                        old.text, QString()});
    });
    if (!removed) {
        prompter_.ask(fixed ? QStringLiteral("لم يعد للسيارة رقم \"%1\" وزن ثابت، ولم يلغ شيء").arg(carNo)
                            : QStringLiteral("لا توجد وزنة اولى للسيارة رقم \"%1\"، ولم يلغ شيء").arg(carNo),
                      Prompter::Buttons::Ok, Prompter::Icon::None, title);
        return false;
    }
    prompter_.ask(fixed ? QStringLiteral("تم الغاء الوزنة الثابت للسيارة بنجاح")
                        : QStringLiteral("تم الغاء الوزنة الاولى للسيارة بنجاح"),
                  Prompter::Buttons::Ok, Prompter::Icon::None, title);
    return true;
}

}  // namespace wb
