// Process entry: reads no arguments and no environment of its own.
#include "app/Main.h"

int main(int argc, char** argv) {
  return ProcessEntry(argc, argv);
}
