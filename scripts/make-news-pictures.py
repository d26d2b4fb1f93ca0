#!/usr/bin/env python3
"""Draws the pictures of the news feed: the publish menu's round entry icons (picture, camera, live
show, local film, talk, K-song), its close button and the film's play mark, the composer's record
button in its looks (normal, pressed, recorded, playing) and the clear button's two backgrounds;
the post view's comment and reward icons, play and stop marks, talk and K-song covers, the
picture placeholder, the resend mark, the "recommended" corner, the stage's speech bubble, the
feed's publish button, and the detail screen's film and talk controls.

    scripts/make-news-pictures.py [output folder, default Luvo/Resources]

Uses the drawing helpers of make-package-pictures.py (standard library only); the output is the
same on every run.
"""

from picture_kit import output_folder, pic, saver

WHITE = pic.rgb(255, 255, 255)


def main():
    out = output_folder()
    save = saver(out)

    frame = pic.rounded_rect(32, 38, 88, 82, 6)
    hole = pic.rounded_rect(37, 43, 83, 77, 3)
    mountain = pic.polygon([(40, 75), (55, 56), (66, 68), (72, 62), (80, 75)])
    save("publish_image", 60, 60, [(pic.circle(60, 60, 58), pic.rgb(255, 166, 77)),
                                   (lambda x, y: frame(x, y) and not hole(x, y), WHITE),
                                   (mountain, WHITE), (pic.circle(72, 51, 4), WHITE)])
    body = pic.rounded_rect(30, 44, 90, 84, 8)
    lens = pic.circle(60, 64, 14)
    save("publish_camera", 60, 60, [(pic.circle(60, 60, 58), pic.rgb(92, 170, 240)),
                                    (pic.union(body, pic.rounded_rect(48, 36, 72, 46, 3)), WHITE),
                                    (lens, pic.rgb(92, 170, 240)), (pic.circle(60, 64, 9), WHITE)])
    save("publish_live", 60, 60, [(pic.circle(60, 60, 58), pic.rgb(242, 92, 124)),
                                  (pic.rounded_rect(28, 42, 78, 80, 7), WHITE),
                                  (pic.polygon([(76, 61), (94, 46), (94, 76)]), WHITE),
                                  (pic.circle(42, 53, 4), pic.rgb(242, 92, 124))])
    save("publish_video", 60, 60, [(pic.circle(60, 60, 58), pic.rgb(120, 200, 110)),
                                   (pic.ring(60, 60, 30, 5), WHITE),
                                   (pic.polygon([(52, 46), (52, 74), (75, 60)]), WHITE)])
    save("publish_talk", 60, 60, [(pic.circle(60, 60, 58), pic.rgb(170, 130, 230)),
                                  (pic.rounded_rect(30, 36, 90, 76, 12), WHITE),
                                  (pic.polygon([(44, 72), (40, 88), (58, 74)]), WHITE)])
    save("publish_ksong", 60, 60, [(pic.circle(60, 60, 58), pic.rgb(250, 200, 60)),
                                   (pic.rounded_rect(52, 30, 68, 66, 8), WHITE),
                                   (pic.segment(60, 66, 60, 88, 5), WHITE), (pic.segment(48, 88, 72, 88, 5), WHITE)])
    cross = pic.union(pic.segment(30, 30, 58, 58, 5), pic.segment(58, 30, 30, 58, 5))
    save("publish_close", 44, 44, [(pic.circle(44, 44, 40), pic.rgb(120, 120, 120)), (cross, WHITE)])
    save("publish_play", 60, 60, [(pic.circle(60, 60, 40), pic.rgb(0, 0, 0, 0.45)), (pic.ring(60, 60, 40, 4), WHITE),
                                  (pic.polygon([(50, 40), (50, 80), (84, 60)]), WHITE)])

    mic = pic.union(pic.rounded_rect(56, 32, 76, 70, 10), pic.arc(66, 56, 20, 4, 0, 180),
                    pic.segment(66, 76, 66, 90, 4), pic.segment(56, 92, 76, 92, 4))
    save("voice_icon_normal", 66, 66, [(pic.circle(66, 66, 62), pic.rgb(96, 184, 234)), (mic, WHITE)])
    save("voice_icon_pressed", 66, 66, [(pic.circle(66, 66, 62), pic.rgb(58, 140, 196)), (mic, WHITE)])
    save("voice_icon_start", 66, 66, [(pic.circle(66, 66, 62), pic.rgb(120, 200, 110)),
                                      (pic.arc(66, 66, 50, 5, 200, 340), WHITE)])
    save("voice_icon_stop", 66, 66, [(pic.circle(66, 66, 62), pic.rgb(242, 92, 124)),
                                     (pic.rounded_rect(50, 46, 60, 86, 2), WHITE),
                                     (pic.rounded_rect(72, 46, 82, 86, 2), WHITE)])
    save("btn_clear_voice_n", 82, 30, [(pic.rounded_rect(2, 2, 162, 58, 14), pic.rgb(238, 238, 238))])
    save("btn_clear_voice_p", 82, 30, [(pic.rounded_rect(2, 2, 162, 58, 14), pic.rgb(255, 224, 214))])

    # The post view's count bar: a speech bubble for comments, a coin for rewards.
    def bubble(colour):
        return [(pic.union(pic.rounded_rect(4, 8, 32, 28, 6), pic.polygon([(10, 27), (8, 34), (17, 27)])), colour),
                (pic.rounded_rect(8, 12, 28, 24, 4), WHITE), (pic.circle(13, 18, 1.8), colour),
                (pic.circle(18, 18, 1.8), colour), (pic.circle(23, 18, 1.8), colour)]

    def coin(colour):
        return [(pic.circle(18, 18, 13), colour), (pic.ring(18, 18, 9, 2), WHITE),
                (pic.segment(18, 12, 18, 24, 3), WHITE)]

    grey = pic.rgb(190, 190, 190)
    save("news_can_comment", 18, 18, bubble(pic.rgb(96, 184, 234)))
    save("news_can_not_comment", 18, 18, bubble(grey))
    save("news_can_reward", 18, 18, coin(pic.rgb(250, 180, 40)))
    save("news_can_not_reward", 18, 18, coin(grey))
    save("fangjian-icon4", 18, 18, [(pic.circle(18, 18, 14), pic.rgb(242, 92, 92)), (pic.arc(18, 18, 8, 3, 40, 320), WHITE),
                                    (pic.polygon([(24, 6), (30, 14), (20, 14)]), WHITE)])
    play = pic.polygon([(24, 16), (24, 44), (46, 30)])
    save("room_MessageList_play_normal", 30, 30, [(pic.circle(30, 30, 26), pic.rgb(96, 184, 234)), (play, WHITE)])
    save("room_MessageList_stop_normal", 30, 30, [(pic.circle(30, 30, 26), pic.rgb(96, 184, 234)),
                                                  (pic.rounded_rect(20, 18, 27, 42, 2), WHITE),
                                                  (pic.rounded_rect(33, 18, 40, 42, 2), WHITE)])
    save("room_MessageList_play1", 30, 30, [(pic.circle(30, 30, 24), pic.rgb(0, 0, 0, 0.45)), (play, WHITE)])
    big_play = pic.polygon([(50, 36), (50, 84), (88, 60)])
    save("news_detail_video_play_n", 60, 60, [(pic.circle(60, 60, 50), pic.rgb(0, 0, 0, 0.45)),
                                              (pic.ring(60, 60, 50, 4), WHITE), (big_play, WHITE)])
    save("news_detail_video_pause_n", 60, 60, [(pic.circle(60, 60, 50), pic.rgb(0, 0, 0, 0.45)),
                                               (pic.ring(60, 60, 50, 4), WHITE),
                                               (pic.rounded_rect(44, 38, 55, 82, 3), WHITE),
                                               (pic.rounded_rect(65, 38, 76, 82, 3), WHITE)])
    save("news_detail_music_play", 32, 32, [(pic.circle(32, 32, 30), pic.rgb(255, 255, 255, 0.9)),
                                            (pic.polygon([(26, 18), (26, 46), (48, 32)]), pic.rgb(96, 184, 234))])
    save("news_detail_music_pause", 32, 32, [(pic.circle(32, 32, 30), pic.rgb(255, 255, 255, 0.9)),
                                             (pic.rounded_rect(22, 18, 29, 46, 2), pic.rgb(96, 184, 234)),
                                             (pic.rounded_rect(35, 18, 42, 46, 2), pic.rgb(96, 184, 234))])
    disc = [(pic.circle(58, 58, 54), pic.rgb(60, 60, 70)), (pic.ring(58, 58, 40, 2), pic.rgb(90, 90, 100)),
            (pic.ring(58, 58, 28, 2), pic.rgb(90, 90, 100))]
    save("room_shuo_bg", 58, 58, disc + [(pic.circle(58, 58, 16), pic.rgb(170, 130, 230))])
    save("room_kge_bg", 58, 58, disc + [(pic.circle(58, 58, 16), pic.rgb(250, 200, 60))])
    save("news_detail_music_talk_default", 150, 150,
         [(pic.rounded_rect(0, 0, 300, 300, 0), pic.rgb(206, 190, 236)),
          (pic.circle(150, 150, 90), pic.rgb(170, 130, 230)), (pic.ring(150, 150, 60, 4), WHITE),
          (pic.rounded_rect(136, 110, 164, 170, 14), WHITE), (pic.arc(150, 150, 38, 5, 0, 180), WHITE)])
    save("news_img_placeholder-1", 100, 100, [(pic.rounded_rect(0, 0, 200, 200, 0), pic.rgb(232, 232, 232)),
                                              (pic.polygon([(50, 140), (90, 90), (115, 118), (130, 104), (150, 140)]),
                                               pic.rgb(205, 205, 205)), (pic.circle(132, 76, 10), pic.rgb(205, 205, 205))])
    save("news_recommend", 22, 22, [(pic.polygon([(0, 0), (44, 0), (0, 44)]), pic.rgb(242, 92, 124)),
                                    (pic.star(13, 13, 8, 3.5), WHITE)])
    save("publish_news", 22, 22, [(pic.rounded_rect(6, 10, 34, 38, 4), WHITE),
                                  (pic.segment(14, 24, 26, 24, 3), pic.rgb(96, 184, 234)),
                                  (pic.segment(20, 18, 20, 30, 3), pic.rgb(96, 184, 234)),
                                  (pic.segment(30, 6, 38, 14, 4), WHITE)])
    for name, fill in (("room_MessageList_bg_normal", pic.rgb(255, 255, 255, 0.92)),
                       ("room_MessageList_bg_pressed", pic.rgb(230, 240, 250, 0.95))):
        save(name, 30, 44, [(pic.union(pic.rounded_rect(10, 0, 60, 88, 12), pic.polygon([(0, 30), (12, 22), (12, 40)])),
                             fill)])


if __name__ == "__main__":
    main()
