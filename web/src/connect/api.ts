// Assistant authorisation (the ChatGPT and Claude connection pages).
import { callApi } from '../api/client';
import { post } from '../api/request';

export interface McpPrepared {
  request_id: string;
  client_name: string;
  scopes: string[];
  callback_host: string;
}

export const prepareMcpOAuth = (authorization: string) =>
  callApi<McpPrepared>('/api/mcp-oauth/prepare', post({ authorization }));
export const finishMcpOAuth = (requestId: string, allow: boolean) =>
  callApi<{ redirect_url: string }>('/api/mcp-oauth/finish', post({ request_id: requestId, allow }));
