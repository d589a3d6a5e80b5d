export type ConnectionStatus = 'draft' | 'configured' | 'verified' | 'active' | 'disabled' | 'error';
export type Environment = 'production' | 'test';

export type WhatsAppConnection = {
  id: string;
  displayName: string;
  environment: string;
  /** One of ConnectionStatus, or whatever else the server sends. */
  status: string;
  wabaId?: string;
  phoneNumberId?: string;
  phoneNumber?: string;
  hasAccessToken: boolean;
  verifiedBusinessName?: string;
  verifiedAt?: string;
  subscriptionStatus?: string;
  subscribedAt?: string;
  activatedAt?: string;
  lastErrorCode?: string;
  lastErrorDetail?: string;
};

export type InstagramConnection = {
  id: string;
  displayName: string;
  environment: string;
  igUserId?: string;
  igUsername?: string;
  status: string;
  hasAccessToken: boolean;
  lastErrorCode?: string;
  lastErrorDetail?: string;
};

export type ProviderTemplate = {
  id: string;
  name: string;
  language: string;
  category: string;
  status: string;
  bodyText: string;
  variableSchema: string[];
  requiredMediaType?: string;
};

export type FlowStatus = 'draft' | 'published' | 'deprecated';

export type WhatsAppFlow = {
  id: string;
  name: string;
  status: string;
  lastErrorSummary?: string;
};

export type FlowKeyPair = {
  uploadedToMetaAt?: string;
};

export type MediaType = 'image' | 'video' | 'document' | 'audio';

export type MediaAsset = {
  id: string;
  safeFilename: string;
  originalFilename: string;
  contentType: string;
  mediaType: string;
  byteSize: number;
};

export type ConsentInput = {
  customerId: string;
  purpose: string;
  status: string;
  source: string;
};

export type InstagramOAuthReason = 'provider_denied' | 'missing_code' | 'oauth_failed';

/** What the address says after Instagram Login, if anything. */
export type InstagramOAuthReturn =
  | { outcome: 'success'; connectionId: string }
  | { outcome: 'error'; reason: InstagramOAuthReason };
