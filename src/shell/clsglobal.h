#pragma once

class QLineEdit;

namespace wb {

class ClsGlobal {
public:
    // Focus the box and select its whole text.
    static void SelectText(QLineEdit* box);
};

}  // namespace wb
