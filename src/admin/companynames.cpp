/*
 * Reads and writes the two company names kept in table setting, on the row at which the record set
 * opens. load() gives empty names when there is no row. store() reads the old pair, writes the new
 * one and logs the difference in one transaction, so that the row, its audit entry and the setting
 * changes belong together.
 */
#include "admin/companynames.h"

#include "data/auditlog.h"
#include "data/database.h"
#include "data/recordset.h"
#include "record/counters.h"

namespace wb {

CompanyNames::Names CompanyNames::load() {
    RecordSet rs = db_.openRecordSet(QStringLiteral("setting"));
    if (rs.eof()) return {};
    return {rs.text(QStringLiteral("Com_Name")), rs.text(QStringLiteral("Com_Name2"))};
}

void CompanyNames::store(const Names& names) {
    db_.transaction([&] {
        RecordSet rs = db_.openRecordSet(QStringLiteral("setting"));
        const auto text = [](const QString& a, const QString& b) {
            return QStringLiteral("Com_Name=%1; Com_Name2=%2").arg(a, b);
        };
        const Names old = rs.eof() ? Names{} : Names{rs.text(QStringLiteral("Com_Name")), rs.text(QStringLiteral("Com_Name2"))};
        // No row gives an empty text here, not "Com_Name=; Com_Name2=", so the first store is
        // audited even with two empty names, while the list of changes below then stays empty.
        const QString before = rs.eof() ? QString() : text(old.name, old.name2);
        if (rs.eof()) rs.addNew();  // a missing row is repaired by the first OK
        rs.setValue(QStringLiteral("Com_Name"), names.name);
        rs.setValue(QStringLiteral("Com_Name2"), names.name2);
        rs.update();
        const QString after = text(names.name, names.name2);
        if (after != before) writeAudit(db_, session_, {audit::CompanyNamesChanged, QVariant(), QString(), before, after});
        // Company settings count as configuration.
        QList<record::SettingChange> changes;
        if (names.name != old.name) changes.append({QStringLiteral("Com_Name"), old.name, names.name, false});
        if (names.name2 != old.name2) changes.append({QStringLiteral("Com_Name2"), old.name2, names.name2, false});
        record::recordSettingChanges(db_, session_, changes);
    });
}

}  // namespace wb
