// The Kruger buffalo of the shared data in the package's own projection (the x, y, t, id columns).
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zavel/estimators/fixed_kernel.h"

namespace zavel::testing {

// One animal's fixes in metres and their times (seconds since 1970), in file order; empty when the file is absent.
struct KrugerAnimal {
    estimators::FixesMetres fixes;
    std::vector<double> t;
};

inline KrugerAnimal kruger_animal(const std::string& id) {
    KrugerAnimal out;
    std::ifstream in(std::string(HOMERANGE_SOURCE_DIR) + "/../shared/data/kruger_buffalo.csv");
    std::string line;
    std::getline(in, line);  // timestamp,longitude,latitude,x,y,t,id
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream s(line);
        for (std::string item; std::getline(s, item, ',');) f.push_back(item);
        if (f.size() < 7 || (!id.empty() && f[6] != id)) continue;
        out.fixes.x.push_back(std::stod(f[3]));
        out.fixes.y.push_back(std::stod(f[4]));
        out.t.push_back(std::stod(f[5]));
    }
    return out;
}

}  // namespace zavel::testing
