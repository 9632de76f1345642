// consumer FILE: joins every table of a natjoin input file, in the order of
// the file (the query line is skipped), and prints the result table.
#include <fstream>
#include <iostream>
#include <natjoin/read.hpp>
#include <natjoin/table.hpp>
#include <optional>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: consumer FILE\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  std::string queryLine;
  if (!std::getline(in, queryLine)) {
    std::cerr << "consumer: cannot read " << argv[1] << "\n";
    return 1;
  }
  try {
    std::optional<natjoin::Table> acc = natjoin::readTable(in);
    if (!acc) {
      std::cerr << "consumer: " << argv[1] << " holds no table\n";
      return 1;
    }
    while (const auto t = natjoin::readTable(in)) *acc = *acc + *t;
    std::cout << *acc;
  } catch (const std::exception& e) {
    std::cerr << "consumer: " << e.what() << "\n";
    return 1;
  }
  return std::cout.flush() ? 0 : 1;
}
