// The campaign decoder: columnar and plain texts, and the same bytes as a data: name.
#include "fuzz_target.hpp"

#include "world/campaign_codec.hpp"
#include "world/campaign_data_name.hpp"
#include "world/room_format.hpp"

#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = vrw::fuzz::textOf(data, size);
  try {
    vrw::world::decodeCampaignText(text);
  } catch (const std::exception&) {
  }
  try {
    const std::string name = text.starts_with(vrw::world::dataCampaignPrefix)
                                 ? std::string(text)
                                 : std::string(vrw::world::dataCampaignPrefix) + std::string(text);
    vrw::world::decodeDataCampaignName(name);
  } catch (const std::exception&) {
  }
  return 0;
}
