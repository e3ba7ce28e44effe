#pragma once

// Which log console a control-layer warning goes to: the main window's own
// console or the serial link's console. The two are different views, and the
// operator looks for a message where the original tool put it.
enum class TConsoleTarget { Main, Serial };
