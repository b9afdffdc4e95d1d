// The six message tables; "en_uk" reads the "en_us" table.
import en_us from './en_us.js'
import ja_jp from './ja_jp.js'
import ko_kr from './ko_kr.js'
import zh_cn from './zh_cn.js'
import zh_tw from './zh_tw.js'

export const messages = { en_us, zh_cn, zh_tw, ko_kr, en_uk: en_us, ja_jp }

export const DEFAULT_LANG = 'en_us'
