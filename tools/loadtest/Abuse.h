#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace oru {

// One kind of hostile or careless client the load test can run beside the honest ones.
struct TAbusePattern {
    const char* Name;
    const char* Description;
};
const std::vector<TAbusePattern>& AbusePatterns();

struct TAbuseOptions {
    std::vector<std::string> Patterns; // names from AbusePatterns
    int Count = 16; // clients per pattern
    uint16_t GamePort = 0;
    uint16_t HttpPort = 0;
    std::string MemberName; // an existing member, for the wrong passwords
};

struct TAbuseReport {
    std::vector<std::string> Lines; // what each pattern did and met, one line each
    // Honest HTTP requests made while the abuse ran (the address list, every 200 ms).
    uint64_t HttpAsked = 0;
    uint64_t HttpAnswered = 0;
    std::vector<int64_t> HttpMicros; // of the answered ones, sorted
};

// Runs the chosen patterns on loopback on threads of its own, from Start until Stop.
class TAbuse {
public:
    explicit TAbuse(TAbuseOptions options);
    ~TAbuse();
    TAbuse(const TAbuse&) = delete;
    TAbuse& operator=(const TAbuse&) = delete;

    void Start();
    TAbuseReport Stop();

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace oru
