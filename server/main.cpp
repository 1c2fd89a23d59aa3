#include <cstdio>

int main() {
    std::printf("zelmoran_server %s\n", ZM_VERSION);
    return 0;
}
