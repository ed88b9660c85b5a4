#pragma once

#include <QByteArray>

#include <memory>

struct evp_md_ctx_st;

// The SHA-256 of bytes fed in pieces as they stream past, from libcrypto,
// which uses the processor's SHA instructions where there are any.
class Sha256Stream
{
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream &) = delete;
    Sha256Stream &operator=(const Sha256Stream &) = delete;

    // Starts again from no bytes.
    void reset();
    void addData(const char *data, qint64 length);
    // The digest of the bytes added since the last reset, as 64 lower-case
    // hex digits, then starts again; empty if the library failed.
    QByteArray takeHexDigest();

private:
    struct ContextFree
    {
        void operator()(evp_md_ctx_st *context) const;
    };
    std::unique_ptr<evp_md_ctx_st, ContextFree> context;
    bool failed = false;
};
