// A short self-check of the core: builds a few interned strings, a list and a
// hash table, raises and shows an exception, and prints what was exercised.
#include <cstdio>
#include <sstream>

#include "mvstring.h"
#include "resources.h"
#include "xerr.h"

// Runs each check between InitPool and ShutdownPool and counts the misses in one tally, so a
// failed check does not stop the later ones; the tally picks the closing line and the exit status.
// The inner block destroys its strings and containers before the pool is shut down.
int main() {
    MVString::InitPool();
    int failures = 0;
    auto check = [&](bool ok, const char* what) {
        std::printf("%-48s %s\n", what, ok ? "ok" : "FAILED");
        if (!ok) ++failures;
    };

    {
        MVString a("main"), b("main");
        check(a == b && a.ReferenceCount() == 2, "interned strings share one record");

        Ta1FIFO<MVString> names;
        names.Put(new MVString("alpha"));
        names.Put(new MVString("beta"));
        std::ostringstream out;
        names.WriteTo(out);
        Ta1FIFO<MVString> back;
        std::istringstream in(out.str());
        // The order of the && matters: Peek is dereferenced only once the count is known to be 2.
        check(back.ReadFrom(in) && back.Count() == 2 && std::string(back.Peek()->Text()) == "alpha",
              "list stream form round trip");
        names.Clear(true);
        back.Clear(true);

        TaDUniqueHash<MVString, int> table(kHashLoadFactor, 2000);
        int value = 7;
        // The first Insert of "x" must give 1 before the repeated key can give 0.
        check(table.BucketCount() == 2039 && table.Insert(MVString("x"), &value) == 1 &&
                  table.Insert(MVString("x"), &value) == 0,
              "hash table with 2039 buckets, unique keys");
        // The value is a local variable, so nothing may delete it through the table.
        table.Clear(false);
    }

    try {
        THROW_AT(xNoMem);
    } catch (xErr& e) {
        check(e.Text() == GetResourceString(5018), "exception text from the message catalogue");
    }

    MVString::ShutdownPool();
    std::printf("%s\n", failures ? "self-check FAILED" : "self-check passed");
    return failures ? 1 : 0;
}
