// The command line of tavrik-gen:
//
//   tavrik-gen KIND[:name=value,...] [options] [-o FILE]
//   tavrik-gen KIND[:name=value,...] [options] --count N --out DIR
//   tavrik-gen --cost FILE [--start X,Y,DIR]
#ifndef TAVRIK_GEN_CLI_H
#define TAVRIK_GEN_CLI_H

// Runs tavrik-gen on "argv".  Exit status: 0 on success and after --help; 1 when a file cannot be
// written; 2 for a bad command line (one line on standard error naming the option and what it
// needs); 3 for a labyrinth given to --cost that marks no start and has no clear tile.  A faulty
// labyrinth file fails its contract as the labyrinth reader reports it.
int GenMain(int argc, char** argv);

#endif  // TAVRIK_GEN_CLI_H
