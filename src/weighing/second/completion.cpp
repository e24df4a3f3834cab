/*
 * Completes a pending ticket: the second weights are joined to the first, the nets are worked out
 * and the row moves from Tempweight to weight. A ticket is found by its car number when it is
 * loaded, and by its ID from then on. save() does all that must stand or fall together in one
 * transaction; the sweep, the photo files and the export's flush wait until it has committed. The
 * live net follows the same reading of the weights but stores nothing.
 */
#include "weighing/second/completion.h"

#include "common/appsession.h"
#include "common/clock.h"
#include "common/failure.h"
#include "common/numeric.h"
#include "common/prompter.h"
#include "record/weighlog.h"
#include "data/auditlog.h"
#include "data/database.h"
#include "data/recordset.h"
#include "data/savedqueries.h"
#include "data/weighingrecord.h"
#include "reports/officeexport.h"
#include "weighing/shared/weighingdata.h"

#include <QLocale>
#include <cmath>

namespace wb {

Completion::Completion(Database& db, AppSession& session, Prompter& prompter, const Clock& clock)
    : db_(db), session_(session), prompter_(prompter), clock_(clock), print_(db, session, prompter) {}

// Returns nullopt when the car has no pending row; if there were several, the first one returned
// is taken.
std::optional<PendingTicket> Completion::load(const QString& carNo) {
    RecordSet rs = db_.openRecordSet(QStringLiteral("select * from Tempweight where Car_No=?"), {carNo});
    if (rs.eof()) return std::nullopt;
    PendingTicket t;
    // Rounded, not cut off: an ID that came through floating point as 41.9999999 must give 42, not
    // 41.
    t.id = int(std::llrint(numericValue(rs.text(wcol::ID))));
    t.carType = rs.text(wcol::Car_Type);
    t.cargo = rs.text(wcol::Cargo);
    t.city = rs.text(wcol::City);
    t.custName = rs.text(wcol::Cust_Name);
    t.driverName = rs.text(wcol::Driver_Name);
    t.carNo = rs.text(wcol::Car_No);
    t.makNo = rs.text(wcol::Mak_No);
    t.rmk = rs.text(wcol::Rmk);
    t.carW1 = rs.text(wcol::Car_W1);
    t.makW1 = rs.text(wcol::Mak_W1);
    t.containerName = rs.text(wcol::ContainerName);
    t.containerCount = rs.text(wcol::ContainerCount);
    t.direction = rs.text(wcol::In_Out_ext).toInt();
    return t;
}

// The one place where the typed and captured texts become weights, so the live net and the save
// judge them alike. Without a prompter the operator cannot be shown a message.
std::optional<Completion::Weights> Completion::readWeights(const SecondWeighingEntry& e, Prompter* prompter) const {
    return readVehicleWeights(e.carW2, e.carCaptured, e.makW2, e.makCaptured, session_, prompter);
}

// For display while the operator works, hence the null prompter: an unreadable weight gives
// nullopt without a message. Second weights 15000 and 8000 against first weights 5000 and 3000
// show 15000.
std::optional<double> Completion::liveNet(const SecondWeighingEntry& e, const QString& carW1, const QString& makW1) const {
    const std::optional<Weights> w = readWeights(e, nullptr);
    if (!w) return std::nullopt;
    return std::fabs(decimalSum({w->car.value, -numericValue(carW1), w->mak.value, -numericValue(makW1)}));
}

std::optional<Nets> Completion::GetNet(const SecondWeighingEntry& e) {
    const std::optional<Weights> w = readWeights(e, &prompter_);
    if (!w) return std::nullopt;
    return GetNet(e, *w);
}

// Takes the first weights from the stored row, not from the screen, and the second from w. First
// weights 15000 and 8000 with second weights 5000 and 3000 give nets of 10000 and 5000, together
// 15000. The absolute values let a vehicle come in loaded or leave loaded, and the net is positive
// both ways.
Nets Completion::GetNet(const SecondWeighingEntry& e, const Weights& w) {
    Nets n;
    // By the ticket being completed: the car's number may name another row.
    RecordSet rs = db_.openRecordSet(QStringLiteral("select * from Tempweight where ID=?"), {e.ticketId});
    if (!rs.eof()) {
        n.carW1 = numericValue(rs.text(wcol::Car_W1));
        n.makW1 = numericValue(rs.text(wcol::Mak_W1));
    }
    rs.close();
    n.carW2 = w.car.value;
    n.makW2 = w.mak.value;
    n.carNet = std::fabs(decimalSum({n.carW2, -n.carW1}));
    n.makNet = std::fabs(decimalSum({n.makW2, -n.makW1}));
    n.net = decimalSum({n.carNet, n.makNet});
    return n;
}

// The mark stored with the ticket; save() also uses it to decide whether an audit entry is due.
QString Completion::field2(const Weights& w) { return w.typed() ? QStringLiteral("1") : QStringLiteral("0"); }

// Returns true only once the ticket has committed. A zero truck weight is refused in either case,
// and refuseZero only decides whether the operator is told; a zero trailer weight passes. nets may
// be null and is filled on success only.
bool Completion::save(const SecondWeighingEntry& e, bool refuseZero, Nets* nets) {
    const std::optional<Weights> w = readWeights(e, &prompter_);
    if (!w) return false;
    if (w->car.value == 0) {
        if (refuseZero)
            prompter_.ask(QStringLiteral("يجب اجراء الوزن اولا"), Prompter::Buttons::Ok, Prompter::Icon::None,
                          QString::fromLatin1(kAppTitle));
        return false;
    }
    const QString id = QString::number(e.ticketId);
    // Lives outside the transaction because it is used on both sides of it: the ticket is queued
    // inside, and flush() follows the commit.
    OfficeExport office(db_, session_, prompter_);
    try {
        Nets n;
        supervision::RuleSet rules;  // as the save read them, for the sweep after it
        db_.transaction([&] {
            // Under the lock every other save of the car's rows takes: a
            // ticket completed or replaced meanwhile is found gone here.
            db_.lock(Database::Lock::Numbering);
            // Read only after the lock is held; a row read earlier could be completed elsewhere
            // before this save gets its turn.
            RecordSet rs = db_.openRecordSet(QStringLiteral("select * from Tempweight where ID=?"), {e.ticketId});
            if (rs.eof())
                throw Failure(QStringLiteral("التذكرة رقم %1 لم تعد بين الوزنات المعلقة (ربما اكتملت من جهاز آخر)").arg(id));
            // A first weight changed behind the program must not pass into a completed ticket.
            if (const QString problem = record::rowProblem(db_, QStringLiteral("Tempweight"), e.ticketId); !problem.isEmpty())
                throw record::MismatchFound{e.ticketId, e.carNo, problem};
            // The screen's details replace those of the first weighing. The car number and the
            // first weights are not written, so they stay as stored.
            rs.setValue(wcol::Car_Type, e.carType);
            rs.setValue(wcol::Cargo, e.cargo);
            rs.setValue(wcol::City, e.city);
            rs.setValue(wcol::Cust_Name, e.custName);
            rs.setValue(wcol::Driver_Name, e.driverName);
            rs.setValue(wcol::Rmk, e.rmk);
            rs.setValue(wcol::Mak_No, e.makNo);
            rs.setValue(wcol::ContainerName, e.containerName);
            rs.setValue(wcol::ContainerCount, numericValue(e.containerCount));
            rs.setValue(wcol::In_Out_ext, e.direction);
            rs.setValue(wcol::Car_W2, w->car.value);
            rs.setValue(wcol::Mak_W2, w->mak.value);
            rs.setValue(wcol::Car_Date2, e.carDate2);
            // The truck's time is stored as text from carTimeText(), the trailer's as a time
            // value.
            rs.setValue(wcol::Car_Time2, carTimeText(e.carTime2, QLocale()));
            rs.setValue(wcol::Mak_Date2, e.makDate2);
            rs.setValue(wcol::Mak_Time2, e.makTime2);
            rs.setValue(wcol::WNow, clock_.now());
            rs.setValue(wcol::SECOND_USER, session_.CurUserID);
            rs.setValue(wcol::Field2, field2(*w));
            rs.update();
            if (field2(*w) == u"1")
                writeAudit(db_, session_,
                           {audit::TypedSecondWeight, e.ticketId, e.carNo,
                            QStringLiteral("Car_W2=%1; Mak_W2=%2")
                                .arg(shortestNumber(w->car.captured), shortestNumber(w->mak.captured)),
                            QStringLiteral("Car_W2=%1; Mak_W2=%2")
                                .arg(shortestNumber(w->car.value), shortestNumber(w->mak.value))});
            n = GetNet(e, *w);
            redefineSavedQuery(db_, QString::fromLatin1(TicketPrint::kDropView),
                               TicketPrint::viewDefinition(TicketCaller::SecondWeighing, e.ticketId));
            rs.setValue(wcol::Car_Net, n.carNet);
            rs.setValue(wcol::Mak_Net, n.makNet);
            rs.setValue(wcol::Total, n.net);
            // The nets must be in the row before the copy below, which takes the row as it is
            // stored.
            rs.update();
            rs.close();
            // SELECT * matches columns by position, so both tables need the same columns in the
            // same order. Any count but one throws before the delete, so a pending ticket is not
            // removed without its copy.
            if (db_.executeCount(QStringLiteral("INSERT INTO weight SELECT * FROM tempweight where id=") + id +
                                 QStringLiteral(";")) != 1)
                throw Failure(QStringLiteral("لم يتم نسخ التذكرة رقم %1 الى التذاكر المكتملة").arg(id));
            db_.execute(QStringLiteral("delete from tempweight where id=") + id);
            // Follows the copy, since the entry is made for the row in weight. Being inside the
            // transaction, it is undone with the ticket if a later step throws.
            record::recordRow(db_, session_, record::kind::Completion, QStringLiteral("weight"), e.ticketId,
                              record::Typed{w->car.typed(), w->mak.typed()},
                              devices::PhotoStore::stepDetail(e.photos, e.carNo, e.cameraPlate));
            office.queue(e.ticketId, OfficeExport::Event::Completed);
            supervision::RuleCheck check(db_, session_);
            rules = check.rules();
            check.tare(e.ticketId, e.carNo, supervision::ticketTare(n.carW1, n.carW2, n.makW1, n.makW2));
            check.deckStep(e.ticketId, e.carNo, e.deckStep);
        });
        supervision::sweepAfterSave(db_, session_, clock_.now(), rules);
        // Committed: the pictures whose hashes the entry holds go to the folder.
        photoFailures_.clear();
        // A save that was rolled back therefore leaves no pictures behind. Failures are gathered
        // in photoFailures_ and do not change the result, as the ticket is already stored.
        if (!e.photos.isEmpty()) devices::PhotoStore(session_).save(e.ticketId, QStringLiteral("second"), e.photos, &photoFailures_);
        office.flush();
        if (nets) *nets = n;
        return true;
    } catch (const record::MismatchFound& m) {
        // Reported after the transaction has ended, so nothing written by the report is undone
        // along with the save.
        prompter_.critical(record::reportMismatch(db_, session_, m));
        return false;
    } catch (const Failure& f) {
        prompter_.critical(QStringLiteral("لم يتم حفظ الوزنة الثانية للتذكرة رقم %1، ولم يتغير شىء:\n%2").arg(id, f.message()));
        return false;
    }
}

// Reads from weight, so it finds a ticket only after save() has moved it there.
bool Completion::print(int ticketId) { return print_.printSecondWeighing(QStringLiteral("weight"), ticketId); }

}  // namespace wb
