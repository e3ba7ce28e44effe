// Run inside a clean root as an ordinary user, after `zeqio-cloud &`: signs in
// to the cloud simulator's push side through the installed libzeqcloud with
// the addresses and CA the simulator published for the tool (no settings),
// subscribes one device and waits for a live value. Exit 0 with the value.
//   cloud_live_probe ACCOUNT PASSWORD DEVICE
#include <zeqcloud.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
int g_connAck = 1000;
std::string g_value;

std::string utf8(const char16_t *s) {
    std::string out;
    for (; s && *s; ++s) out += *s < 0x80 ? char(*s) : '?';
    return out;
}
std::u16string utf16(const std::string &s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) return 4;
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string file = std::string(runtime ? runtime : "") + "/zeqio-cloud/cloud.ini";
    std::ifstream in(file);
    std::map<std::string, std::string> keys;
    for (std::string line; std::getline(in, line);)
        if (const auto eq = line.find('='); eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
    if (keys["PushHost"].empty() || keys["PushPort"].empty()) {
        std::printf("no published cloud in %s\n", file.c_str());
        return 1;
    }
    ZEQ_OnConnAck([](int32_t rc, const char16_t *text) {
        std::lock_guard lock(g_mutex);
        g_connAck = rc;
        std::printf("connect: %d %s\n", rc, utf8(text).c_str());
        g_changed.notify_all();
    });
    ZEQ_OnRcvParsedDataPointPush([](int32_t, const char16_t *, const char16_t *json) {
        std::lock_guard lock(g_mutex);
        if (g_value.empty()) g_value = utf8(json);
        g_changed.notify_all();
    });
    ZEQ_SetCaFile(utf16(keys["CaFile"]).c_str());
    if (!ZEQ_Init(utf16(keys["PushHost"]).c_str(), std::atoi(keys["PushPort"].c_str()), ZEQ_SECURITY_TLS)) return 1;
    if (!ZEQ_Connect(utf16(argv[1]).c_str(), utf16(argv[2]).c_str())) return 1;
    std::unique_lock lock(g_mutex);
    g_changed.wait_for(lock, std::chrono::seconds(60), [] { return g_connAck != 1000; });
    if (g_connAck != 0) return 1;
    lock.unlock();
    ZEQ_SubscribeDevParsed(utf16(argv[3]).c_str());
    lock.lock();
    const bool got = g_changed.wait_for(lock, std::chrono::seconds(60), [] { return !g_value.empty(); });
    std::printf("live value of %s: %s\n", argv[3], got ? g_value.c_str() : "none within a minute");
    lock.unlock();
    ZEQ_Disconnect();
    return got ? 0 : 1;
}
