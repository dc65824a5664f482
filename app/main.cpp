#include "application.h"
#include "startup.h"

int main(int argc, char** argv) {
    platform::RefuseToStartWithoutDisplay();
    return app::StartUp(argc, argv, app::StandardWindows());
}
