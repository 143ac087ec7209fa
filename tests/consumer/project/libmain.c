// SPDX-License-Identifier: MIT
/* Links one library through its header and calls its entry function. */
#include VOX_HEADER

int main(void) { return LibMain(0, 0, 0, 0) == 1 ? 0 : 1; }
