// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/view_messages.h"

namespace toolkit {

const char kMsgCheckIfViewContainer[] = "kMsgCheckIfViewContainer";

}  // namespace toolkit
