#include <QtGlobal>

#include "startup.h"

int main(int argc, char** argv) {
    app::RefuseToStartWithoutDisplay();
    return app::StartUp(argc, argv, app::StandardWindows());
}
