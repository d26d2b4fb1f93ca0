// The outside-platform objects the shell holds, made together at their launch step: the WeChat
// wrapper for shares and payments, and the login adapters of WeChat, Sina Weibo, Tencent, KuaiBo
// and KuaiWan. Main thread only.
#pragma once

#include <memory>

class KuaiBoAuth;
class KuaiWanAuth;
class LuvoWXAPI;
class SinaWeiboAuth;
class TencentAuth;
class WeiXinAuth;

struct LuvoOutsidePlatforms {
    LuvoOutsidePlatforms();
    ~LuvoOutsidePlatforms();

    std::unique_ptr<LuvoWXAPI> weixin;
    std::unique_ptr<WeiXinAuth> weixinAuth;
    std::unique_ptr<SinaWeiboAuth> sinaweibo;
    std::unique_ptr<TencentAuth> tencent;
    std::unique_ptr<KuaiBoAuth> kuaibo;
    std::unique_ptr<KuaiWanAuth> kuaiwan;
};
