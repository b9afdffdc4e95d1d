// The HTTP service of the news panel: one client per base URL, a GET wrapper that writes the
// query into the path, and the response rule on the body's errCode.
import axios from 'axios'

export const config = { result_code: 200, request_timeout: 60000, default_headers: 'application/json' }

// "path?a=1&b=x%20y" with undefined and null parameters left out.
export function withQuery(url, params) {
  if (!params) return url
  let path = `${url}?`
  for (const [name, value] of Object.entries(params)) {
    if (value !== undefined && value !== null) path += `${name}=${encodeURIComponent(value)}&`
  }
  return path.slice(0, -1)
}

// The body when its errCode is the success code, zero or absent; otherwise nothing.
export function acceptBody(body) {
  const code = body?.errCode
  if (code === undefined || code === null || code === 0 || code === config.result_code) return body
  console.log(body.message)
  return undefined
}

export function createService(baseURL) {
  const client = axios.create({ baseURL, timeout: config.request_timeout })
  return {
    async get({ url, params, headersType, responseType }) {
      const response = await client.get(withQuery(url, params), {
        headers: { 'Content-Type': headersType || config.default_headers },
        responseType,
      })
      return acceptBody(response.data)
    },
  }
}
