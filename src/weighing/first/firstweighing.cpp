/*
 * Saves a vehicle's first weighing, either as a pending ticket in Tempweight or as the car's fixed
 * weight in Fixedweight. The operator's questions come first; then one transaction takes the
 * numbering lock, checks again what was agreed, removes the replaced rows, stores the new one,
 * records and audits it, and runs the supervision rules. The sweep and the photo files follow the
 * commit. The last saved ticket and car are remembered for printLast, with ticket 0 standing for a
 * fixed weight.
 */
#include "weighing/first/firstweighing.h"

#include "common/appsession.h"
#include "common/failure.h"
#include "common/numeric.h"
#include "common/prompter.h"
#include "record/weighlog.h"
#include "data/auditlog.h"
#include "data/database.h"
#include "data/numbering.h"
#include "data/recordset.h"
#include "data/weighingrecord.h"
#include "weighing/shared/weighingdata.h"

#include <QLocale>

namespace wb {

namespace {
const QString kFixedPending = QStringLiteral(
    "سيتم الغاء حفظ الوزنة الاولى لهذه السيارة كوزن  ثابت؟\n"
    "ان كنت لا تريد الالغاء اضغط لا وعلم على مربع اختيار  ًَ احفظ الوزنة الاولى لهذه السيارة كوزن  ثابت  ًَََ ");
const QString kAlreadyPending = QStringLiteral("تم وزن هذه السيارة وزنة اولى مسبقا هل تريد الغاءها؟");
const QString kReplaceFixed = QStringLiteral("يستم تعديل الوزن الثابت للسيارة فهل انت متأكد ؟");
}  // namespace

FirstWeighing::FirstWeighing(Database& db, AppSession& session, Prompter& prompter)
    : db_(db), session_(session), prompter_(prompter), print_(db, session, prompter) {}

// Always returns false, so that a check can show its message and fail in one statement.
bool FirstWeighing::say(const QString& text, bool appTitle) {
    prompter_.ask(text, Prompter::Buttons::Ok, Prompter::Icon::None,
                  appTitle ? QString::fromLatin1(kAppTitle) : QString());
    return false;
}

bool FirstWeighing::agree(const QString& question) {
    return prompter_.ask(question, Prompter::Buttons::YesNo, Prompter::Icon::None, QString()) == Prompter::Answer::Yes;
}

// Stops at the first thing missing, so the operator sees one message at a time. The trailer's
// number and weighing are required only when it is weighed separately.
bool FirstWeighing::checks(const FirstWeighingEntry& e) {
    if (e.carNo.trimmed().isEmpty()) return say(QStringLiteral("يجب ادخال رقم السيارة"));
    if (!e.truckWeighed) return say(QStringLiteral("يجب وزن السيارة"));
    if (e.trailerSeparate) {
        if (e.makNo.trimmed().isEmpty()) return say(QStringLiteral("يجب ادخال رقم المقطورة"), true);
        if (!e.trailerWeighed) return say(QStringLiteral("يجب وزن المقطورة"));
    }
    return true;
}

// A table name cannot be a bound value, so it is put into the SQL text; pass only names fixed in
// the code. The car number is bound.
bool FirstWeighing::exists(const char* table, const QString& carNo) {
    return db_.scalar(QStringLiteral("select count(*) from %1 where Car_No=?").arg(QLatin1String(table)), {carNo})
               .toInt() > 0;
}

std::optional<FirstWeighing::Weights> FirstWeighing::readWeights(const FirstWeighingEntry& e) {
    return readVehicleWeights(e.carW1, e.carCaptured, e.makW1, e.makCaptured, session_, &prompter_);
}

// "1" marks a ticket with a typed weight. The same value decides below whether the typed weight is
// audited.
QString FirstWeighing::field1(const Weights& w) { return w.typed() ? QStringLiteral("1") : QStringLiteral("0"); }

// Adds one row and deletes nothing: the caller must have removed the car's earlier row and hold
// the numbering lock. The table and withField1 go together, since only the pending ticket is given
// Field1.
void FirstWeighing::store(const char* table, int id, const FirstWeighingEntry& e, const Weights& w, bool withField1) {
    RecordSet rs = db_.openRecordSet(QStringLiteral("select * from %1 where Car_No=?").arg(QLatin1String(table)), {e.carNo});
    rs.addNew();
    rs.setValue(wcol::ID, id);
    rs.setValue(wcol::Car_Type, e.carType);
    rs.setValue(wcol::Cargo, e.cargo);
    rs.setValue(wcol::City, e.city);
    rs.setValue(wcol::Cust_Name, e.custName);
    rs.setValue(wcol::Driver_Name, e.driverName);
    rs.setValue(wcol::Car_No, e.carNo);
    rs.setValue(wcol::Car_W1, w.car.value);
    rs.setValue(wcol::Mak_No, e.makNo);
    rs.setValue(wcol::Mak_W1, w.mak.value);
    rs.setValue(wcol::Rmk, e.rmk);
    rs.setValue(wcol::Car_Date1, e.carDate);
    rs.setValue(wcol::Car_Time1, carTimeText(e.carTime, QLocale()));
    rs.setValue(wcol::Mak_Date1, e.makDate);
    rs.setValue(wcol::Mak_Time1, e.makTime);
    rs.setValue(wcol::ContainerName, e.containerName);
    rs.setValue(wcol::ContainerCount, numericValue(e.containerCount));
    rs.setValue(wcol::In_Out_ext, e.direction);
    rs.setValue(wcol::FIRST_USER, session_.CurUserID);
    if (withField1) rs.setValue(wcol::Field1, field1(w));
    rs.update();
    rs.close();
}

// For callers that have not read the weights yet; no weights means no save.
bool FirstWeighing::SaveFirstWeighing(const FirstWeighingEntry& e) {
    const std::optional<Weights> w = readWeights(e);
    return w && SaveFirstWeighing(e, *w);
}

// Returns false when a check fails, the operator declines or a Failure is thrown. A zero truck
// weight is not refused here but in save.
bool FirstWeighing::SaveFirstWeighing(const FirstWeighingEntry& e, const Weights& w) {
    if (!checks(e)) return false;
    try {
        supervision::RuleSet rules;  // as the save read them, for the sweep after it
        int id = 0;
        qint64 fixedSeq = 0;
        if (!e.fixedWeight) {
            // A pending ticket replaces the car's fixed weight and its older
            // pending ticket, but only once the operator has agreed to both.
            const bool dropFixed = exists("Fixedweight", e.carNo);
            // Asked before the transaction opens, so the numbering lock is not held while the
            // operator thinks. A no ends the save with nothing changed.
            if (dropFixed && !agree(kFixedPending)) return false;
            const bool dropPending = exists("Tempweight", e.carNo);
            if (dropPending && !agree(kAlreadyPending)) return false;
            db_.transaction([&] {
                // What the operator agreed to is checked again under the
                // numbering lock: another station may have changed the car's
                // rows since the question.
                db_.lock(Database::Lock::Numbering);
                const bool pendingNow = exists("Tempweight", e.carNo);
                // Only a row the operator was not asked about stops the save. If the agreed one
                // has vanished meanwhile, the save goes on and the removal is skipped.
                if (!dropPending && pendingNow)
                    throw Failure(QStringLiteral("تم تسجيل وزنة اولى لهذه السيارة من جهاز آخر الآن، اعد الحفظ"));
                const bool fixedNow = exists("Fixedweight", e.carNo);
                if (!dropFixed && fixedNow)
                    throw Failure(QStringLiteral("تم تسجيل وزن ثابت لهذه السيارة من جهاز آخر الآن، اعد الحفظ"));
                if (fixedNow) {
                    // Described and recorded while the row still exists; the audit entry after the
                    // delete uses the text kept here.
                    const StoredWeighing old = describeStored(db_, QStringLiteral("Fixedweight"), e.carNo);
                    record::recordRemoval(db_, session_, QStringLiteral("Fixedweight"), e.carNo);
                    db_.execute(QStringLiteral("delete from Fixedweight where Car_No=?"), {e.carNo});
                    writeAudit(db_, session_, {audit::FixedDeleted, QVariant(), e.carNo, old.text, QString()});
                }
                supervision::RuleCheck check(db_, session_);
                // Copied out of the transaction so that the sweep after the commit need not read
                // the rules again.
                rules = check.rules();
                qint64 replacedTicket = 0;
                QString replacedStation;
                if (pendingNow) {
                    const StoredWeighing old = describeStored(db_, QStringLiteral("Tempweight"), e.carNo);
                    replacedTicket = old.id.toLongLong();
                    // Read before its row goes, and only for the rule that names it.
                    if (rules.on(supervision::Rule::PendingTwice))
                        replacedStation = supervision::pendingStation(db_, replacedTicket);
                    record::recordRemoval(db_, session_, QStringLiteral("Tempweight"), e.carNo);
                    db_.execute(QStringLiteral("delete from Tempweight where Car_No=?"), {e.carNo});
                    writeAudit(db_, session_, {audit::PendingDeleted, old.id, e.carNo, old.text, QString()});
                }
                // Taken under the numbering lock, so two stations cannot be given the same ticket
                // number.
                id = GetId(db_);
                store("Tempweight", id, e, w, true);
                // recordRow is given the table and ticket rather than the fields, so the row has
                // to be stored first.
                record::recordRow(db_, session_, record::kind::First, QStringLiteral("Tempweight"), id,
                                  record::Typed{w.car.typed(), w.mak.typed()},
                                  devices::PhotoStore::stepDetail(e.photos, e.carNo, e.cameraPlate));
                // The audit's old side holds the captured weights and its new side the ones saved,
                // for truck and trailer even if only one was typed.
                if (field1(w) == u"1")
                    writeAudit(db_, session_,
                               {audit::TypedFirstWeight, id, e.carNo,
                                QStringLiteral("Car_W1=%1; Mak_W1=%2")
                                    .arg(shortestNumber(w.car.captured), shortestNumber(w.mak.captured)),
                                QStringLiteral("Car_W1=%1; Mak_W1=%2")
                                    .arg(shortestNumber(w.car.value), shortestNumber(w.mak.value))});
                // The rules come last because a flag needs the new ticket's number. A rule set to
                // block throws a Failure here, which also undoes the removals and the new row.
                if (pendingNow) check.pendingTwice(id, e.carNo, replacedTicket, replacedStation);
                check.deckStep(id, e.carNo, e.deckStep);
            });
        } else {
            // A fixed weight replaces only an earlier fixed weight; the car's pending ticket is
            // left alone in this branch.
            const bool replace = exists("Fixedweight", e.carNo);
            if (replace && !agree(kReplaceFixed)) return false;
            db_.transaction([&] {
                // One fixed weight per car, whatever the other stations do meanwhile.
                db_.lock(Database::Lock::Numbering);
                const bool replaceNow = exists("Fixedweight", e.carNo);
                if (replaceNow && !replace)
                    throw Failure(QStringLiteral("تم تسجيل وزن ثابت لهذه السيارة من جهاز آخر الآن، اعد الحفظ"));
                const StoredWeighing old = describeStored(db_, QStringLiteral("Fixedweight"), e.carNo);
                if (replaceNow) record::recordRemoval(db_, session_, QStringLiteral("Fixedweight"), e.carNo);
                db_.execute(QStringLiteral("delete from Fixedweight where Car_No=?"), {e.carNo});
                // No ticket number is taken: the row gets ID 0 and is found by its car number.
                store("Fixedweight", 0, e, w, false);
                // The entry's sequence number is kept because, without a ticket, the photos need
                // another number to be saved under.
                fixedSeq = record::recordRow(db_, session_, record::kind::FixedStored, QStringLiteral("Fixedweight"),
                                             e.carNo, record::Typed{w.car.typed(), w.mak.typed()},
                                             devices::PhotoStore::stepDetail(e.photos, e.carNo, e.cameraPlate));
                // Written after the store so that the second description reads the new row, while
                // old.text still holds the replaced one.
                if (replaceNow)
                    writeAudit(db_, session_,
                               {audit::FixedReplaced, QVariant(), e.carNo, old.text,
                                describeStored(db_, QStringLiteral("Fixedweight"), e.carNo).text});
                // A fixed weight is the vehicle's tare for its later tickets.
                supervision::RuleCheck check(db_, session_);
                rules = check.rules();
                // Truck and trailer count together: 9000 and 6000 are compared as a tare of 15000.
                // The ticket is null as there is none.
                check.tare(QVariant(), e.carNo, decimalSum({w.car.value, w.mak.value}));
                check.deckStep(QVariant(), e.carNo, e.deckStep);
            });
        }
        // Runs outside the transaction, so the sweep cannot undo the weighing.
        supervision::sweepAfterSave(db_, session_, QDateTime::currentDateTime(), rules);
        // Set only once the transaction has committed; id is still 0 after a fixed weight.
        lastTicket_ = id;
        lastCarNo_ = e.carNo;
        saved_ = true;
        // Committed: the pictures whose hashes the entry holds go to the folder.
        photoFailures_.clear();
        // A picture that fails is noted in photoFailures_ and the result stays true, since the
        // weighing is already stored.
        if (!e.photos.isEmpty())
            devices::PhotoStore(session_).save(e.fixedWeight ? fixedSeq : id,
                                           e.fixedWeight ? QStringLiteral("fixed") : QStringLiteral("first"), e.photos,
                                           &photoFailures_);
        return true;
    } catch (const Failure& f) {
        // The last ticket and car are untouched on this path, so printLast still prints the
        // previous successful save.
        prompter_.critical(QStringLiteral("لم يتم حفظ الوزنة:\n%1").arg(f.message()));
        return false;
    }
}

// The weights are read once and handed on, so that the value tested for zero is the very one
// stored.
bool FirstWeighing::save(const FirstWeighingEntry& e) {
    const std::optional<Weights> w = readWeights(e);
    if (!w) return false;
    if (w->car.value == 0) return say(QStringLiteral("يجب اجراء الوزن اولا"), true);
    if (!SaveFirstWeighing(e, *w)) return false;
    say(QStringLiteral("             تم الحفظ          "));
    return true;
}

// Nothing to print until a save has succeeded. Ticket 0 means a fixed weight, which is printed by
// car number.
bool FirstWeighing::printLast() {
    if (!saved_) return false;
    if (lastTicket_ == 0) return print_.printFixedWeight(lastCarNo_);
    return print_.printFirstWeighing(lastTicket_);
}

// Text of spaces alone counts as empty, but a weighing taken counts even when every text field is
// blank.
bool FirstWeighing::hasUnsavedDetails(const FirstWeighingEntry& e) {
    for (const QString* s : {&e.carNo, &e.makNo, &e.custName, &e.driverName, &e.carType, &e.city, &e.cargo, &e.rmk})
        if (!s->trimmed().isEmpty()) return true;
    return e.truckWeighed || e.trailerWeighed;
}

// True means the screen may close. The question is skipped when there is nothing to lose, and any
// answer but yes keeps the operator on the screen.
bool FirstWeighing::confirmLeave(const FirstWeighingEntry& e) {
    if (!hasUnsavedDetails(e)) return true;
    return prompter_.ask(QStringLiteral("لم يتم حفظ بيانات هذه السيارة، هل تريد الخروج دون حفظ؟"),
                         Prompter::Buttons::YesNo, Prompter::Icon::Question, QString()) == Prompter::Answer::Yes;
}

}  // namespace wb
