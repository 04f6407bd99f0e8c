#include "ui/text.h"

#include "platform/machine.h"

namespace ui {

bool FileExists(std::string_view dosPath) {
    return platform::TheMachine().files->Exists(dosPath);
}

}  // namespace ui
