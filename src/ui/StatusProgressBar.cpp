#include "ui/StatusProgressBar.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolButton>
#include <algorithm>

#include "data/Progress.h"
#include "ui/StatusPane.h"

namespace veltrane {

namespace {
// Repainting costs far more than a step; long loops step per line or per point, so pending
// paints are let through at most this often. The bar's value still advances on every step.
constexpr qint64 kRepaintIntervalMs = 30;

bool isUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::Close:
            return true;
        default:
            return false;
    }
}

bool isRedraw(const QString& caption) { return caption.startsWith(QLatin1String("Drawing")); }

}  // namespace

StatusProgressBar::StatusProgressBar(QStatusBar* statusBar) : statusBar_(statusBar) {
    if (statusBar_) statusBar_->installEventFilter(this);
}

StatusProgressBar::~StatusProgressBar() {
    while (!levels_.empty()) clear();
    delete bar_.data();
    delete cancel_.data();
}

QProgressBar* StatusProgressBar::bar() const { return bar_.data(); }

QAbstractButton* StatusProgressBar::cancelButton() const { return cancel_.data(); }

QRect StatusProgressBar::barRect(const QRect& pane, int captionWidth, int spaceWidth) {
    int left = pane.left();
    int width = pane.width();
    if (captionWidth > 0) {
        const int offset = captionWidth + 4 * spaceWidth;
        left += offset;
        width -= offset;
    }
    width -= width * (100 - kSharePercent) / 100;
    if (width < 0) width = 0;
    const int inset = pane.height() / 10;
    return QRect(left, pane.top() + inset, width, pane.height() - 2 * inset);
}

void StatusProgressBar::create(const std::string& caption, int range) {
    if (!statusBar_) return;
    if (!bar_) {
        bar_ = new QProgressBar(statusBar_);
        bar_->setTextVisible(false);
        auto* cancel = new QToolButton(statusBar_);
        cancel->setText(QStringLiteral("Cancel"));
        cancel->setToolTip(QStringLiteral("Stop the operation and keep the data as before (Esc)"));
        cancel->setAutoRaise(true);
        cancel->hide();
        connect(cancel, &QToolButton::clicked, this, [this] { requestCancel(); });
        cancel_ = cancel;
    }
    if (levels_.empty()) {
        savedText_ = statusPaneText(*statusBar_);
        cancelRequested_ = false;
        qApp->installEventFilter(this);
    }
    // A bar created while another runs covers it until cleared; the outer one then comes back.
    if (!levels_.empty()) levels_.back().value = bar_->value();
    levels_.push_back({QString::fromStdString(caption), range < 0 ? 0 : range, 0});
    caption_ = levels_.back().caption;
    // An empty range would turn the bar into a busy indicator that animates on its own.
    bar_->setRange(0, std::max(levels_.back().range, 1));
    bar_->setValue(0);
    lastRect_ = QRect();
    bar_->show();
    bar_->raise();
    cancel_->show();
    cancel_->raise();
    sinceRepaint_.start();
    layout();
}

void StatusProgressBar::step() {
    if (!bar_ || levels_.empty()) return;
    bar_->show();
    if (bar_->value() < bar_->maximum()) bar_->setValue(bar_->value() + 1);
    if (!sinceRepaint_.isValid() || sinceRepaint_.elapsed() >= kRepaintIntervalMs) {
        // Windows repaint while the operation runs, and the Cancel button and Esc are heard;
        // no other click or key reaches a command before it ends (the input filter).
        inStep_ = true;
        QCoreApplication::processEvents();
        inStep_ = false;
        sinceRepaint_.restart();
    }
    if (cancelRequested_ && !isRedraw(levels_.back().caption)) {
        cancelRequested_ = false;
        throw OperationCancelled{};
    }
}

void StatusProgressBar::setCaption(const std::string& text) {
    if (!bar_ || levels_.empty()) return;
    caption_ = QString::fromStdString(text);
    levels_.back().caption = caption_;
    layout();
}

void StatusProgressBar::clear() {
    if (!bar_ || levels_.empty()) return;
    levels_.pop_back();
    if (!levels_.empty()) {
        const Level& outer = levels_.back();
        caption_ = outer.caption;
        bar_->setRange(0, std::max(outer.range, 1));
        bar_->setValue(outer.value);
        layout();
        return;
    }
    bar_->hide();
    cancel_->hide();
    qApp->removeEventFilter(this);
    cancelRequested_ = false;
    caption_.clear();
    lastRect_ = QRect();
    if (statusBar_) {
        setStatusPaneText(*statusBar_, kIdlePrompt);
        statusBar_->repaint();
    }
}

void StatusProgressBar::layout() {
    if (!statusBar_ || !bar_) return;
    if (!caption_.isEmpty() && bar_->isVisible()) {
        setStatusPaneText(*statusBar_, caption_);
        statusBar_->repaint();
    }
    const QFontMetrics metrics(statusBar_->font());
    const int captionWidth = caption_.isEmpty() ? 0 : metrics.horizontalAdvance(caption_);
    const QRect rect = barRect(statusPaneRect(*statusBar_), captionWidth,
                               metrics.horizontalAdvance(QLatin1Char(' ')));
    if (rect != lastRect_) {
        bar_->setGeometry(rect);
        const int w = cancel_->sizeHint().width();
        cancel_->setGeometry(rect.right() + 1 + metrics.horizontalAdvance(QLatin1Char(' ')),
                             rect.top(), w, rect.height());
        lastRect_ = rect;
    }
}

bool StatusProgressBar::filterInput(QObject* watched, QEvent* event) {
    if (!isUserInput(event->type())) return false;
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        requestCancel();
        return true;
    }
    // The Cancel button (and its own children) take their clicks; all else waits.
    for (QObject* o = watched; o; o = o->parent())
        if (o == cancel_.data()) return false;
    return true;
}

bool StatusProgressBar::eventFilter(QObject* watched, QEvent* event) {
    if (inStep_ && filterInput(watched, event)) return true;
    // The status bar is watched for its size; the type is checked first, as events also arrive
    // while it is being destroyed.
    const auto type = event->type();
    if ((type == QEvent::Resize || type == QEvent::LayoutRequest) && watched == statusBar_.data() &&
        bar_ && bar_->isVisible())
        layout();
    return QObject::eventFilter(watched, event);
}

}  // namespace veltrane
