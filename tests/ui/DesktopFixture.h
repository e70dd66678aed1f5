#pragma once

// A document window (frame, document with its Qt user side, view) shown offscreen, filled with
// a small set, for the tests of the windows around the panels.

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "../document/DocFixture.h"
#include "QtApplication.h"
#include "document/CVeltraneDoc.h"
#include "ui/DocumentWindow.h"
#include "ui/PanelsView.h"

namespace veltrane::test {

class DesktopWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApplication();
        // Preferences and layouts go to a folder of the test's own.
        ASSERT_TRUE(settingsDir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        document = std::make_shared<VeltraneDocument>(nullptr);
        document->title = QStringLiteral("test");
        frame = std::make_unique<DocumentWindow>(document);
        frame->resize(900, 600);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }

    // `n` spectra of 400 points on x = 1000, 1005, ...; spectrum j peaks at point 40 + 20 j.
    // n spectra of 400 points, spectrum j with one peak at point 40 + 20 j; the x axis is
    // 1000 + 5 i unless given.
    void load(int n, std::vector<double> x = {}) {
        if (x.empty())
            for (int i = 0; i < 400; ++i) x.push_back(1000.0 + 5.0 * i);
        std::vector<std::vector<double>> rows(static_cast<std::size_t>(n),
                                              std::vector<double>(400, 1.0));
        for (int j = 0; j < n; ++j)
            rows[static_cast<std::size_t>(j)][static_cast<std::size_t>(40 + 20 * j)] = 100.0 + j;
        testing::loadRows(doc().set, x, rows);
        doc().set.commitLoaded();
        PanelsView& v = view();
        v.resetZoomHistory();
        v.redrawPanels(true, false);
        v.layoutPanels(v.windowWidth() - 20);
        v.update();
        QCoreApplication::processEvents();
    }

    CVeltraneDoc& doc() { return document->doc; }
    PanelsView& view() { return frame->view(); }

    QTemporaryDir settingsDir{test::scratchTemplate()};
    std::shared_ptr<VeltraneDocument> document;
    std::unique_ptr<DocumentWindow> frame;
};

}  // namespace veltrane::test
