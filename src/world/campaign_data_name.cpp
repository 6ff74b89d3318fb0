/*
 * Turns a campaign into a text name and back: JSON, gzip and Base64url on the way out, the reverse
 * on the way in. Reading takes columnar or plain JSON, while writing gives plain JSON.
 */
#include "world/campaign_data_name.hpp"

#include "core/error.hpp"
#include "world/base64url.hpp"
#include "world/campaign_codec.hpp"
#include "world/campaign_normalise.hpp"
#include "world/gzip.hpp"

namespace vrw::world {

bool isDataCampaignName(std::string_view campaignName) {
  return campaignName.starts_with(dataCampaignPrefix);
}

Campaign decodeDataCampaignName(std::string_view campaignName) {
  if (!isDataCampaignName(campaignName)) {
    throw core::Error("not a data: campaign name");
  }
  nlohmann::json document;
  std::vector<std::string> tableOrder;
  // Only unpacking and parsing get this context; errors in the campaign's structure, raised
  // further down, pass through as they are.
  try {
    const auto compressed = base64urlDecode(campaignName.substr(dataCampaignPrefix.size()));
    document = parseCampaignText(gunzip(compressed), tableOrder, maxDataNameValues);
  } catch (const std::exception&) {
    core::rethrowWithContext("error decompressing object");
  }
  Campaign campaign = decodeCampaignDocument(std::move(document), tableOrder);
  normaliseCampaign(campaign);
  return campaign;
}

std::string encodeDataCampaignName(const Campaign& campaign) {
  return std::string(dataCampaignPrefix) +
         base64urlEncode(gzipCompress(campaignToJson(campaign).dump()));
}

} // namespace vrw::world
