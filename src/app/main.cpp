// gravbox: one executable, with the game, the room service and the scenario runner as
// subcommands.
#include "app/Cli.h"

int main(int argc, char** argv) {
  return gb::app::RunCli(argc, argv);
}
