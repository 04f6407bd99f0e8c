/*
 * Turns a menu pick's code into its command, run at once, or into the help context for it.
 */
#include "app/menu_tree.h"

#include <optional>

#include "app/command_table.h"
#include "model/help_context.h"
#include "model/pick_codes.h"
#include "ui/menu_engine.h"

namespace velt {

Changed DespatchPick(Session& session, std::uint16_t& code, int& result) {
    // Set first, so a pick that cannot run now still hands back Stay.
    result = ui::MenuResult::Stay;
    const Command* command = CommandForPick(static_cast<PickCode>(code));
    if (!CanRun(command, session.book)) return Changed::Nothing;
    Changed changed = command->action(session);
    result = command->afterPick;
    return changed;
}

void PickHelp(HelpState& help, std::uint16_t& code) {
    // A code without a page keeps the context set before.
    if (std::optional<std::uint16_t> page = HelpPageOf(static_cast<PickCode>(code))) {
        help.HelpContext = *page;
    }
}

}  // namespace velt
