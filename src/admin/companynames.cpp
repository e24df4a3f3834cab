#include "admin/companynames.h"

#include "data/auditlog.h"
#include "data/database.h"
#include "data/recordset.h"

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
        const QString before = rs.eof() ? QString()
                                         : text(rs.text(QStringLiteral("Com_Name")), rs.text(QStringLiteral("Com_Name2")));
        if (rs.eof()) rs.addNew();  // a missing row is repaired by the first OK
        rs.setValue(QStringLiteral("Com_Name"), names.name);
        rs.setValue(QStringLiteral("Com_Name2"), names.name2);
        rs.update();
        const QString after = text(names.name, names.name2);
        if (after != before) writeAudit(db_, session_, {audit::CompanyNamesChanged, QVariant(), QString(), before, after});
    });
}

}  // namespace wb
