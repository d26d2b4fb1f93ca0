#include "Luvo/App/LuvoOutsidePlatforms.h"

#include "Luvo/OpenSDK/KuaiBoAuth.h"
#include "Luvo/OpenSDK/LuvoWXAPI.h"
#include "Luvo/OpenSDK/SinaWeiboAuth.h"
#include "Luvo/OpenSDK/TencentAuth.h"
#include "Luvo/OpenSDK/WeiXinAuth.h"

LuvoOutsidePlatforms::LuvoOutsidePlatforms()
    : weixin(std::make_unique<LuvoWXAPI>()),
      weixinAuth(std::make_unique<WeiXinAuth>()),
      sinaweibo(std::make_unique<SinaWeiboAuth>()),
      tencent(std::make_unique<TencentAuth>(true)),
      kuaibo(std::make_unique<KuaiBoAuth>()),
      kuaiwan(std::make_unique<KuaiWanAuth>())
{}

LuvoOutsidePlatforms::~LuvoOutsidePlatforms() = default;
