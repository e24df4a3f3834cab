#include "admin/companynames.h"

#include "data/database.h"
#include "data/recordset.h"

namespace wb {

CompanyNames::Names CompanyNames::load() {
    RecordSet rs = db_.openRecordSet(QStringLiteral("setting"));
    if (rs.eof()) return {};
    return {rs.text(QStringLiteral("Com_Name")), rs.text(QStringLiteral("Com_Name2"))};
}

void CompanyNames::store(const Names& names) {
    RecordSet rs = db_.openRecordSet(QStringLiteral("setting"));
    if (rs.eof()) rs.addNew();  // a missing row is repaired by the first OK
    rs.setValue(QStringLiteral("Com_Name"), names.name);
    rs.setValue(QStringLiteral("Com_Name2"), names.name2);
    rs.update();
}

}  // namespace wb
