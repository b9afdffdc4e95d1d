// The news requests of the channel's news service; its base URL is chosen once, when this module
// loads, from the stored channel.
import { newsBaseUrl, storedChannel } from '../channels.js'
import { createService } from './service.js'

export const PATH_URL = newsBaseUrl(storedChannel(undefined))

export const service = createService(PATH_URL)

export const carousel = () => service.get({ url: '/index/carousel' })

export const news = (params) => service.get({ url: '/index/listNews', params })
