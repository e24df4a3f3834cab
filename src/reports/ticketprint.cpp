#include "reports/ticketprint.h"

#include "common/appsession.h"
#include "common/numeric.h"
#include "common/prompter.h"
#include "common/weighinglimits.h"
#include "record/weighlog.h"
#include "data/auditlog.h"
#include "data/database.h"
#include "data/savedqueries.h"
#include "devices/photostore.h"
#include "reports/expressions.h"

#include <QDate>
#include <QFile>
#include <QLocale>
#include <QSqlQuery>
#include <algorithm>
#include <array>
#include <stdexcept>

namespace wb {

namespace {
// The view came out empty: the row was completed, voided away or deleted
// by another station after the caller saw it.
struct NoTicketRow {};

// The trade profile's formula names, in slot order.
const QStringList& tradeNames() {
    static const QStringList names = [] {
        QStringList n;
        for (const char* w : {"CarW1", "CarW2", "MakW1", "MakW2"})
            n << QStringLiteral("Trade%1").arg(QLatin1String(w)) << QStringLiteral("Mark%1").arg(QLatin1String(w))
              << QStringLiteral("Flag%1").arg(QLatin1String(w));
        for (const char* net : {"CarNet", "MakNet", "Total"})
            n << QStringLiteral("Trade%1").arg(QLatin1String(net)) << QStringLiteral("Mark%1").arg(QLatin1String(net));
        return n;
    }();
    return names;
}
}  // namespace

QStringList TicketPrint::tradeFormulas(const WeighingLimits& limits, const TicketWeights& weights, TicketStage stage,
                                       bool fixedTare) {
    const QStringList& names = tradeNames();
    QStringList values(names.size());
    if (limits.on && limits.interval > 0) {
        // Each weight is rounded to the interval first; labels, flags and nets
        // all come from that printed figure, so N is exactly G - T on paper.
        const auto shown = [&](double w) { return numericValue(limits.format(w)); };
        const std::array<double, 4> w{shown(weights.carW1), shown(weights.carW2), shown(weights.makW1),
                                      shown(weights.makW2)};
        QLocale grouped = QLocale::c();  // thousands grouped, as the layouts print weights
        grouped.setNumberOptions(QLocale::DefaultNumberOptions);
        const auto text = [&](double v) { return grouped.toString(v, 'f', limits.places()); };
        std::array<QString, 4> mark;
        std::array<double, 2> net{0, 0};
        for (int part = 0; part < 2; ++part) {
            const double first = w[2 * part], second = w[2 * part + 1];
            QString& m1 = mark[2 * part];
            QString& m2 = mark[2 * part + 1];
            if (stage == TicketStage::FixedWeight) {
                // A fixed weight is the empty car, stored to serve as its tare.
                if (first != 0) m1 = QStringLiteral("T");
            } else if (first != 0 && second != 0) {
                const bool firstIsTare = first <= second;
                m1 = firstIsTare ? (fixedTare ? QStringLiteral("PT") : QStringLiteral("T")) : QStringLiteral("G");
                m2 = firstIsTare ? QStringLiteral("G") : QStringLiteral("T");
            } else {
                if (first != 0) m1 = fixedTare ? QStringLiteral("PT") : QStringLiteral("G");
                if (second != 0) m2 = QStringLiteral("G");
            }
            net[part] = decimalSum({std::max(first, second), -std::min(first, second)});
        }
        // A weight of 0 was not taken: its empty text leaves the layout's own field,
        // which prints nothing for it either.
        for (int i = 0; i < 4; ++i) {
            if (w[i] == 0) continue;
            values[3 * i] = text(w[i]);
            values[3 * i + 1] = mark[i];
            if (limits.judge(w[i]) == WeighingLimits::Verdict::BelowMin) values[3 * i + 2] = kBelowMinimumText;
        }
        if (stage == TicketStage::Completed) {
            const std::array<double, 3> nets{net[0], net[1], decimalSum({net[0], net[1]})};
            for (int i = 0; i < 3; ++i) {
                values[12 + 2 * i] = text(nets[i]);
                if (nets[i] != 0) values[12 + 2 * i + 1] = QStringLiteral("N");
            }
        }
    }
    QStringList formulas;
    for (int i = 0; i < names.size(); ++i) formulas << reports::formulaText(names[i], values[i]);
    return formulas;
}

TicketPrint::TicketPrint(Database& db, AppSession& session, Prompter& prompter)
    : db_(db), session_(session), prompter_(prompter), crpt_(db, session, prompter) {}

QString TicketPrint::viewDefinition(TicketCaller caller, int ticketId, const QString& sourceTable) {
    const QString id = QString::number(ticketId);
    switch (caller) {
    case TicketCaller::FirstWeighing:
        return QStringLiteral("create view vweight as SELECT T1.*, U1.User_Name AS FName, U2.User_Name AS Sname "
                              "FROM (Tempweight AS T1 LEFT JOIN users AS U1 ON T1.FIRST_USER = U1.ID) LEFT JOIN "
                              "Users AS U2 ON T1.SECOND_USER = U2.ID where t1.id=") +
               id + u' ';
    case TicketCaller::SecondWeighing:
        return QStringLiteral("create view vweight as select * from ") + sourceTable + QStringLiteral(" where id=") +
               id + u' ';
    case TicketCaller::TicketBrowser:
        return QStringLiteral("create view VWeight as SELECT T1.*, U1.User_Name AS FName, U2.User_Name AS Sname FROM (") +
               QStringLiteral("weight") +
               QStringLiteral(" AS T1 LEFT JOIN users AS U1 ON T1.FIRST_USER = U1.ID) LEFT JOIN Users AS U2 ON "
                              "T1.SECOND_USER = U2.ID where t1.id=") +
               id + u' ';
    }
    return {};
}

QString TicketPrint::wtypeFormula(TicketCaller caller) {
    switch (caller) {
    case TicketCaller::FirstWeighing: return QStringLiteral("Wtype='وزن اول'");
    case TicketCaller::SecondWeighing: return QStringLiteral("Wtype='وزن ثان'");
    case TicketCaller::TicketBrowser: return QStringLiteral("Wtype='مراجعة الوزن'");
    }
    return {};
}

bool TicketPrint::printFirstWeighing(int ticketId) { return print(TicketCaller::FirstWeighing, ticketId); }

bool TicketPrint::printSecondWeighing(const QString& sourceTable, int ticketId) {
    return print(TicketCaller::SecondWeighing, ticketId, sourceTable);
}

bool TicketPrint::printReviewed(const QString& shownTicketId) {
    const QString t = shownTicketId.trimmed();
    if (t.isEmpty()) return false;
    bool ok = false;
    const int id = t.toInt(&ok);
    if (!ok) return false;  // only a number taken from the database enters the statement
    return print(TicketCaller::TicketBrowser, id);
}

bool TicketPrint::print(TicketCaller caller, int ticketId, const QString& sourceTable) {
    // The print source is one of the two ticket tables; no other text may
    // enter the statement.
    const QString table = sourceTable.trimmed().toLower();
    if (caller == TicketCaller::SecondWeighing && table != u"weight" && table != u"tempweight") {
        prompter_.critical(QStringLiteral("جدول الطباعة \"%1\" غير معروف").arg(sourceTable));
        return false;
    }
    const QString what = QStringLiteral("التذكرة رقم %1").arg(ticketId);
    QString fixedDate;
    std::optional<record::Stamp> stamp;
    const QString source = caller == TicketCaller::SecondWeighing  ? table
                           : caller == TicketCaller::FirstWeighing ? QStringLiteral("tempweight")
                                                                   : QStringLiteral("weight");
    try {
        fixedDate = fixedWeightDate(ticketId, source);
        stamp = record::stampOf(db_, source, ticketId);
    } catch (const DbError& e) {
        prompter_.critical(QStringLiteral("تعذر تجهيز بيانات %1 للطباعة:\n%2").arg(what, e.message()));
        return false;
    }
    const TicketStage stage = source == u"weight" ? TicketStage::Completed : TicketStage::Pending;
    crpt_.setPhotos([this, ticketId] { return ticketPhotos(ticketId); });
    return run(viewDefinition(caller, ticketId, table), wtypeFormula(caller), what, stage, fixedDate, stamp);
}

QString TicketPrint::fixedWeightDate(int ticketId, const QString& table) {
    const QString t = table.trimmed().toLower();
    if (t != u"weight" && t != u"tempweight") throw DbError(QStringLiteral("جدول غير معروف: %1").arg(table));
    // The audit row of the pick is the mark, found on the ticket's index.
    QSqlQuery used = db_.query(QStringLiteral("select 1 from auditlog where Action=? and Ticket_No=? limit 1"),
                               {audit::FixedUsed, ticketId});
    if (!used.next()) return {};
    // The copy kept the fixed weight's own date as the first weight's date.
    const QVariant stored = db_.scalar(QStringLiteral("select Car_Date1 from %1 where ID=?").arg(t), {ticketId});
    const QDate date = Database::storedDate(stored);
    return date.isValid() ? date.toString(QStringLiteral("yyyy/MM/dd")) : stored.toString();
}

reports::Photos TicketPrint::ticketPhotos(int ticketId) {
    reports::Photos out;
    QList<devices::PhotoStore::Stored> stored;
    try {
        stored = devices::PhotoStore(session_).ofTicket(db_, ticketId);
    } catch (const DbError&) {
        return out;  // the ticket prints without its pictures rather than not at all
    }
    QHash<QString, int> perStep;
    for (const auto& s : stored) {
        reports::PrintedPhoto p;
        // What is printed is what was read now, checked against the signed hash.
        QFile f(s.path);
        const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        if (!f.isOpen()) p.note = QStringLiteral("الصورة غير موجودة");
        else if (devices::PhotoStore::sha256Of(bytes) != s.sha256) p.note = QStringLiteral("الصورة تغيرت بعد الوزن");
        else if (!p.image.loadFromData(bytes)) p.note = QStringLiteral("تعذر قراءة الصورة");
        out.insert(reports::photoKey(s.step, ++perStep[s.step]), p);
    }
    return out;
}

QString TicketPrint::fixedWeightViewDefinition(const QString& carNo) {
    return QStringLiteral("create view vweight as SELECT T1.*, U1.User_Name AS FName, U2.User_Name AS Sname "
                          "FROM (Fixedweight AS T1 LEFT JOIN users AS U1 ON T1.FIRST_USER = U1.ID) LEFT JOIN "
                          "Users AS U2 ON T1.SECOND_USER = U2.ID where t1.Car_No=") +
           Database::quoteText(carNo) + u' ';
}

bool TicketPrint::printFixedWeight(const QString& carNo) {
    const QString what = QStringLiteral("الوزن الثابت للسيارة %1").arg(carNo);
    std::optional<record::Stamp> stamp;
    try {
        stamp = record::stampOf(db_, QStringLiteral("Fixedweight"), carNo);
    } catch (const DbError& e) {
        prompter_.critical(QStringLiteral("تعذر تجهيز بيانات %1 للطباعة:\n%2").arg(what, e.message()));
        return false;
    }
    crpt_.setPhotos({});  // a fixed weight is no ticket: its layout's photo images stay empty
    return run(fixedWeightViewDefinition(carNo), QStringLiteral("Wtype='وزن ثابت'"), what, TicketStage::FixedWeight, {},
               stamp);
}

bool TicketPrint::run(const QString& definition, const QString& wtype, const QString& what, TicketStage stage,
                      const QString& fixedDate, const std::optional<record::Stamp>& stamp) {
    // A ticket prints what is saved: a save commits before its print starts,
    // so a failing print can never take the weighing with it.
    if (db_.inTransaction())
        throw std::logic_error("ticket print started inside an open transaction");
    // The drop and the create (a missing view's failure ignored) happen with
    // the engine's read of the view, under one lock: another station's print
    // cannot slip its own ticket in between.
    const bool fixedTare = !fixedDate.isEmpty();
    crpt_.setBeforeRead([this, definition, stage, fixedTare] {
        redefineSavedQuery(db_, QString::fromLatin1(kDropView), definition);
        // The trade profile's fields come from the very row the engine reads next.
        QSqlQuery row = db_.query(QStringLiteral("select Car_W1, Car_W2, Mak_W1, Mak_W2 from vweight"));
        if (!row.next()) throw NoTicketRow{};
        const TicketWeights w{row.value(0).toDouble(), row.value(1).toDouble(), row.value(2).toDouble(),
                              row.value(3).toDouble()};
        const QStringList trade = tradeFormulas(session_.ScaleLimits, w, stage, fixedTare);
        for (int i = 0; i < trade.size(); ++i) crpt_.setFormulas(kTradeFirstSlot + i, trade[i]);
    });

    crpt_.setDataFiles(0, session_.DbFile);
    crpt_.setPassword(QChar(u'\n') + session_.DbPassword);
    crpt_.setReportFileName(session_.PrinterKind + QStringLiteral("first.rpt"));
    crpt_.setFormulas(50, reports::formulaText(QStringLiteral("Com_Name"), session_.ComName));
    crpt_.setFormulas(51, reports::formulaText(QStringLiteral("Com_Name2"), session_.ComName2));
    crpt_.setFormulas(52, wtype);
    crpt_.setFormulas(53, reports::formulaText(QStringLiteral("Cominfo"), QStringLiteral("تنفيذ ") + session_.CreditLine));
    // Set on every print: the request outlives one ticket.
    crpt_.setFormulas(54, reports::formulaText(QStringLiteral("FixedDate"), fixedDate));
    // The weighing record's entry of this print: its number and its code.
    crpt_.setFormulas(55, reports::formulaText(QStringLiteral("WeighSeq"), stamp ? QString::number(stamp->seq) : QString()));
    crpt_.setFormulas(56, reports::formulaText(QStringLiteral("WeighCode"), stamp ? stamp->code : QString()));
    // Cleared here too: a print that finds no row must not keep the last ticket's.
    const QStringList none = tradeFormulas(WeighingLimits{}, {}, stage, false);
    for (int i = 0; i < none.size(); ++i) crpt_.setFormulas(kTradeFirstSlot + i, none[i]);
    try {
        crpt_.setAction(1);
    } catch (const NoTicketRow&) {
        prompter_.critical(
            QStringLiteral("لا توجد بيانات %1 للطباعة، فلعلها اكتملت او حذفت من جهاز آخر. لم يطبع شيء.").arg(what));
        return false;
    } catch (const DbError& e) {
        prompter_.critical(QStringLiteral("تعذر تجهيز بيانات %1 للطباعة:\n%2").arg(what, e.message()));
        return false;
    }
    return crpt_.lastResult().ok;
}

}  // namespace wb
