#pragma once
#include <QDialog>
#include <QImage>

class QAction;
class QLabel;
class QScrollArea;
class QSpinBox;

namespace wb {
class Prompter;
}

namespace wb::reports {

class RenderedReport;

// The report on screen: one page at a time, painted when it is shown, so a
// report of thousands of pages opens at once. Print, PDF and CSV from here.
class ReportPreview : public QDialog {
    Q_OBJECT
public:
    ReportPreview(const RenderedReport& report, Prompter& prompter, QWidget* parent = nullptr);

    int currentPage() const { return page_; }  // 0-based
    void showPage(int index);
    double zoom() const { return zoom_; }
    void setZoom(double z);
    // The page as painted on screen.
    const QImage& pageImage() const { return image_; }
    int pagesPainted() const { return painted_; }

    // Actions the toolbar offers; the file ones ask for a name first.
    bool savePdfTo(const QString& path);
    bool saveCsvTo(const QString& path);

private:
    void savePdf();
    void saveCsv();
    void print();
    void refresh();

    const RenderedReport& report_;
    Prompter& prompter_;
    QLabel* pageView_;
    QScrollArea* scroll_;
    QSpinBox* pageBox_;
    QLabel* pageCount_;
    QImage image_;
    int page_ = 0;
    double zoom_ = 1.0;
    int painted_ = 0;
};

}  // namespace wb::reports
