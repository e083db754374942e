// The command line: `gravbox play | serve | sim`, parsed with CLI11.
#pragma once

namespace gb::app {
int RunCli(int argc, char** argv);
}
