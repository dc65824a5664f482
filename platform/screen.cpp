// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSize>
#include <qpa/qplatformscreen.h>
#include <QtGui/private/qhighdpiscaling_p.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform::detail {
namespace {

// The QT_SCALE_FACTOR that a screen can use, or 0.
double UsableScaleFactor() {
    bool number = false;
    const double factor = qgetenv("QT_SCALE_FACTOR").toDouble(&number);
    return number && std::isfinite(factor) && factor > 0 && factor <= kMaxScaleFactor ? factor : 0;
}

}  // namespace

void IgnoreUnusableScaleFactor() {
    if (!qEnvironmentVariableIsSet("QT_SCALE_FACTOR") || UsableScaleFactor() > 0) return;
    const QByteArray text = qgetenv("QT_SCALE_FACTOR");
    std::fprintf(stderr,
                 "school-quiz: QT_SCALE_FACTOR=%s не применён: масштаб бывает больше 0 и не больше %g — исправьте "
                 "или уберите QT_SCALE_FACTOR\n",
                 text.constData(), kMaxScaleFactor);
    std::fflush(stderr);
    qunsetenv("QT_SCALE_FACTOR");
}

double FitScreen(const std::vector<QSize>& sizes) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || sizes.empty()) return 1.0;
    const QSize available = screen->handle()->availableGeometry().size();  // device pixels
    const double current = screen->devicePixelRatio();
    double fitting = current;
    for (const QSize& size : sizes) {
        if (size.isEmpty()) continue;
        fitting = std::min({fitting, double(available.width()) / size.width(), double(available.height()) / size.height()});
    }
    if (fitting >= current || fitting <= 0) return 1.0;
    // Whole percents: no pixel lost between the scaled layout and the screen
    // to rounding.
    fitting = std::floor(fitting * 100) / 100;
    const double toolkit = std::max(fitting, 1.0);
    if (toolkit < current) {
        // The factor the toolkit applies over the screen's own: the one it
        // was started with, then the one set here.
        static double programFactor = UsableScaleFactor() > 0 ? UsableScaleFactor() : 1.0;
        programFactor *= toolkit / current;
        QHighDpiScaling::setGlobalFactor(programFactor);
    }
    return fitting / toolkit;
}

}  // namespace platform::detail
