// Server functions of the news feed (posts, comments, rewards, short videos), the message centre
// and the task list. All are plain requests except the prize collection, which is signed.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestParam.h"

// A page of posts: {the post's fields, portrait_path_128, mediaSource {mediaType, mediaDur,
// mediaUrl, imageUrl, imageUrl_720, imageUrl_1280}}, paths to be joined to the prefixes.
class HttpResponseNewsListResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, pageTotal)
    LUVO_FIELD(QString, pathPrefix)
    LUVO_FIELD(QString, mediaPathPrefix)
    LUVO_FIELD(QVariantList, newsList)
};

class HttpRequestUserNewsParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestUserNewsParam, "10006004", HttpResponseNewsListResult)
    LUVO_FIELD(int, pageIndex)
    LUVO_FIELD(int, countPerPage)
    LUVO_FIELD(int, inRoom)
    LUVO_FIELD(int, version)
};

// One post at the top level (read from the reply object) with its top rewarders.
class HttpResponseNewsInfoResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, userId)
    LUVO_FIELD(int, commentCount)
    LUVO_FIELD(QString, pathPrefix)
    LUVO_FIELD(QString, mediaPathPrefix)
    LUVO_FIELD(QVariantList, newsRewardList) // {portrait_path_128, rewardCount, ...}
    LUVO_FIELD(int, totalRewarders)
};

class HttpRequestNewsInfoParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestNewsInfoParam, "10006012", HttpResponseNewsInfoResult)
    LUVO_FIELD(int, newsId)
    LUVO_FIELD(int, version)
};

class HttpRequestPublishNewsParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestPublishNewsParam, "10006002")
    LUVO_FIELD(int, type)
    LUVO_FIELD(QString, content)
    LUVO_FIELD(int, mediaType)
    LUVO_FIELD(QString, mediaUrl)
    LUVO_FIELD(QString, imageUrl)
    LUVO_FIELD(int, mediaDur)
};

class HttpRequestDeleteNewsParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestDeleteNewsParam, "10006003")
    LUVO_FIELD(int, newsId)
};

class HttpResponseCommentsResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(QString, pathPrefix)
    LUVO_FIELD(int, commentTotal)
    LUVO_FIELD(QVariantList, commentList) // {nickname, gender, portrait_path_48, richLevel, commentTime, content}
};

class HttpRequestCommentsParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestCommentsParam, "10006007", HttpResponseCommentsResult)
    LUVO_FIELD(int, newsId)
    LUVO_FIELD(int, start)
    LUVO_FIELD(int, offset)
};

// A comment on a news post, or an answer to a comment (toUserId).
class HttpRequestAddCommentParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestAddCommentParam, "10006005")
    LUVO_FIELD(int, newsId)
    LUVO_FIELD(int, toUserId)
    LUVO_FIELD(QString, content)
};

// A paid reward: the payer's balance left and the post's new totals.
class HttpResponseRewardsResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(qint64, showMoney)
    LUVO_FIELD(int, rewardCount)
    LUVO_FIELD(int, commentCount)
};

class HttpRewardsParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRewardsParam, "10006013", HttpResponseRewardsResult)
    LUVO_FIELD(int, newsId)
    LUVO_FIELD(int, rewardCount)
};

class HttpResponseRewardPromptsResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(QVariantList, rewardList) // {rewardCount, rewardDes}
    LUVO_FIELD(int, rewardCost)
};

class HttpRequestRewardPromptsParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestRewardPromptsParam, "10006016", HttpResponseRewardPromptsResult)
};

class HttpResponseRewardTop20Result : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(QString, pathPrefix)
    LUVO_FIELD(QVariantList, topUserList) // {nickname, gender, portrait_path_128, richLevel, rewardCount}
};

class HttpRequestRewardTop20Param : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestRewardTop20Param, "10006015", HttpResponseRewardTop20Result)
    LUVO_FIELD(int, newsId)
};

class HttpRequestRecommendNewsListParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestRecommendNewsListParam, "10006014", HttpResponseNewsListResult)
    LUVO_FIELD(int, pageIndex)
    LUVO_FIELD(int, countPerPage)
    LUVO_FIELD(int, refresh)
};

// A page of short videos: {newsId, mediaTitle, viewTimes, mediaSource {imageUrl_272, mediaDur}}.
class HttpResponseHotShotsResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, totalPage)
    LUVO_FIELD(QString, pathPrefix)
    LUVO_FIELD(QVariantList, newsList)
};

class HttpRequestHotShotsParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestHotShotsParam, "10006017", HttpResponseHotShotsResult)
    LUVO_FIELD(int, tagId)
    LUVO_FIELD(int, pageIndex)
    LUVO_FIELD(int, countPerPage)
};

class HttpResponseHotShotsCategoryResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(QVariantList, tagList) // {tagName, ...}
};

class HttpRequestHotShotsCategoryParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestHotShotsCategoryParam, "10006018", HttpResponseHotShotsCategoryResult)
    LUVO_FIELD(int, more)
};

class HttpRequestUserMessageListParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestUserMessageListParam, "10006101")
    LUVO_FIELD(int, perPageCount)
    LUVO_FIELD(int, curPage)
    LUVO_FIELD_INIT(int, maxType, 6)
};

// Keeps its parent's maxType 6.
class HttpRequestFetchMessageParam : public HttpRequestUserMessageListParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestFetchMessageParam, "10006104")
    LUVO_FIELD(int, msgType)
    LUVO_FIELD(int, startTime)
    LUVO_FIELD(int, lastReadTime)
};

class HttpRequestMsgCountParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestMsgCountParam, "10006102", HttpResponseMsgCountResult)
    LUVO_FIELD_INIT(int, maxType, 6)
};

class HttpRequestDeleteMessageParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestDeleteMessageParam, "10006103")
    LUVO_FIELD(int, deleteType)
    LUVO_FIELD(int, context)
    LUVO_FIELD(int, msgType)
};

// The new-user tasks (TaskInfo objects) with the consecutive login days and the first recharge's
// rewards.
class HttpResponseTaskListResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, checkedDays)
    LUVO_FIELD(QVariant, firstRechargeReward)
    LUVO_FIELD(QVariantList, newUserTaskList)
};

class HttpRequestTask : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestTask, "10005020", HttpResponseTaskListResult)
};

class HttpRequestCompleteTask : public HttpRequestTask {
    Q_GADGET
    LUVO_REQUEST(HttpRequestCompleteTask, "10005021")
    LUVO_FIELD(int, taskId)
};

// A task prize collected: the currency credited and the prop granted.
class HttpResponseCollectPrizeResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, getMoney)
    LUVO_FIELD(int, getVip)
};

// Signed text: FuncTag 40000006, platform, taskId, token, userId.
class HttpCollectTheirPrizes : public HttpRequestCompleteTask, public HttpRequestEncodedParam {
    Q_GADGET
    LUVO_REQUEST(HttpCollectTheirPrizes, "10005022", HttpResponseCollectPrizeResult)
public:
    EncodedRequestText getParam() override;
};

// Hosts to follow ({userId, ...}).
class HttpResponseRandomAnchorResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(QVariantList, roomList)
};

// A random host to follow.
class HttpRandomAnchor : public HttpRequestTask {
    Q_GADGET
    LUVO_REQUEST(HttpRandomAnchor, "10003015", HttpResponseRandomAnchorResult)
};
