// What a person types into a money or phone field: the first line is the country's code.
#include "domain/money.h"
#include "domain/phone.h"
#include "fuzz_support.h"

using namespace varnoke;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto [country, typed] = fuzz::splitAtLine(fuzz::bytes(data, size));
    const QString text = QString::fromUtf8(typed);
    if (const auto m = Money::tryParse(text)) {
        if (m->cents() < 0 || m->cents() > Money::kMaxParsedMajor * 100) abort();
        m->toString();
    }
    const auto phone = Phones::normalize(text, QString::fromUtf8(country));
    if (phone) {
        Phones::display(*phone);
        Phones::countryOf(*phone);
    }
    Phones::editableText(phone ? phone : std::optional<QString>(text));
    Phones::display(text);
    Phones::looksLikePhone(text);
    Phones::searchDigits(text);
    return 0;
}
